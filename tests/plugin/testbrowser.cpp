// A small NPAPI-capable browser for the plug-in tests: loads one page with
// plug-ins and JavaScript on, prints the page's console lines to standard output
// and ends when the page logs its verdict.
//
//   zemkotestbrowser <plug-in folder> <page url> [timeout seconds]
//
// Exit code: 0 when the page logs "ZEMKO-RESULT PASS", 1 on "ZEMKO-RESULT FAIL",
// 2 when the time runs out, 3 on wrong use.

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>
#include <cstdio>
#include <memory>
#include <vector>

#include "browserhost.h"

namespace {

class ConsolePage : public QWebPage
{
public:
    using QWebPage::QWebPage;

protected:
    void javaScriptConsoleMessage(const QString& message, int line, const QString& source) override
    {
        printf("console: %s (%s:%d)\n", message.toUtf8().constData(), QUrl(source).fileName().toUtf8().constData(),
               line);
        fflush(stdout);
        if (message.startsWith(QLatin1String("ZEMKO-RESULT PASS")))
            QApplication::exit(0);
        else if (message.startsWith(QLatin1String("ZEMKO-RESULT FAIL")))
            QApplication::exit(1);
    }

    void javaScriptAlert(QWebFrame*, const QString& message) override
    {
        printf("alert: %s\n", message.toUtf8().constData());
        fflush(stdout);
    }

    // A page that opens another gets a second window: two pages in one browser.
    // The opener owns it, so its plug-in instances end with the browser's run.
    QWebPage* createWindow(WebWindowType) override
    {
        m_opened.push_back(std::make_unique<QWebView>());
        QWebView* view = m_opened.back().get();
        auto* page = new ConsolePage(view);
        view->setPage(page);
        view->resize(400, 300);
        view->show();
        return page;
    }

private:
    std::vector<std::unique_ptr<QWebView>> m_opened;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: %s <plug-in folder> <page url> [timeout seconds]\n", argv[0]);
        return 3;
    }
    // Only the folder under test: an installed copy must not shadow it.
    QWebSettings::setPluginSearchPaths(QStringList() << QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    QWebSettings* settings = QWebSettings::globalSettings();
    settings->setAttribute(QWebSettings::PluginsEnabled, true);
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);

    QWebView view;
    ConsolePage page(&view);
    view.setPage(&page);
    BrowserHost host;
    QObject::connect(page.mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, [&] {
        page.mainFrame()->addToJavaScriptWindowObject(QStringLiteral("zemkoHost"), &host);
    });
    view.resize(400, 300);
    view.show();
    view.load(QUrl(QString::fromLocal8Bit(argv[2])));

    int timeout = argc > 3 ? atoi(argv[3]) : 60;
    QTimer::singleShot(timeout * 1000, [] {
        printf("ZEMKO-RESULT TIMEOUT\n");
        fflush(stdout);
        QApplication::exit(2);
    });
    return application.exec();
}
