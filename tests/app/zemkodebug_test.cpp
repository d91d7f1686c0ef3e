/*
 * Exercises the hidden debug window by triggering its menu actions directly and watching what they
 * log or send. The upload tests put their input into the application's QSettings, point the
 * service address at a listener on this machine, and then trigger the soap action. The settings
 * have to be written before the action is triggered. Since they are stored outside the process, a
 * small guard object clears them before and after use.
 */
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <gtest/gtest.h>

#include "childprocess.h"
#include "logcapture.h"
#include "zemkologger.h"
#include "loopbacklistener.h"
#include "tempdir.h"
#include "zemkodebug.h"

namespace {

// Searches the whole object tree below the window and gives nullptr when no text matches. The
// ampersand of the shortcut is part of the text.
QAction* TestAction(ZemkoDebug& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The developer's upload settings, removed again when the test ends.
class DebugSettings
{
public:
    DebugSettings(const std::string& apiKey, const std::string& image, const std::string& serviceUrl)
    {
        QSettings settings("zemko", "agent");
        // Starts from nothing, so an empty argument below leaves its key absent, whatever was
        // stored before.
        settings.clear();
        if (!apiKey.empty())
            settings.setValue("debug-api-key", QString::fromStdString(apiKey));
        if (!image.empty())
            settings.setValue("debug-image", QString::fromStdString(image));
        settings.setValue("service-url", QString::fromStdString(serviceUrl));
    }
    // Clears everything stored under this organisation and application, not just the three keys
    // written above.
    ~DebugSettings() { QSettings("zemko", "agent").clear(); }
};

const char* const kApiKey = "0123456789abcdef0123456789abcdef";

std::string WriteTestPage(const TempDir& dir)
{
    QImage page(100, 140, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels. One gray level gives the same page on each run.
    page.fill(200);
    const std::string path = dir.File("page.png");
    page.save(QString::fromStdString(path), "PNG");
    return path;
}

TEST(ZemkoDebug, WindowAsBuilt)
{
    ZemkoDebug window(nullptr);
    EXPECT_EQ(window.objectName(), "ZemkoDebug");
    EXPECT_EQ(window.windowTitle(), "Zemko Debug");
    EXPECT_EQ(window.size(), QSize(16, 16));
    EXPECT_EQ(window.windowOpacity(), 0.0);
    // The actions can still be triggered from code, as the other tests do, because that depends on
    // the action's own enabled state.
    EXPECT_FALSE(window.isEnabled());
    ASSERT_NE(window.centralWidget(), nullptr);
    EXPECT_EQ(window.centralWidget()->objectName(), "centralWidget");
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.front()->text(), "&Test");
    QStringList texts;
    for (QAction* action : menus.front()->menu()->actions()) {
        texts << action->text();
        EXPECT_EQ(action->parent(), &window);
    }
    EXPECT_EQ(texts, QStringList({"&Scan", "&Select scanner", "&Test soap", "&Test print"}));
}

TEST(ZemkoDebug, ScanOnlyLogsTest)
{
    LogCapture log(LogTrace);
    ZemkoDebug window(nullptr);
    TestAction(window, "&Scan")->trigger();
    EXPECT_EQ(log.Count(LogFailedStep, "test"), 1) << log.Text();
    // A plain substring search, so it would also catch a level that merely starts with 1.
    EXPECT_EQ(log.Text().find("Level= 1"), std::string::npos) << log.Text();
}

TEST(ZemkoDebug, TestSoapWithoutKeyOrImageSendsNothing)
{
    TempDir dir;
    const std::string page = WriteTestPage(dir);
    struct Case {
        const char* name;
        std::string apiKey;
        std::string image;
    };
    // Each setting is missing once alone and then both together. The expected message names the
    // key setting even where only the image is missing.
    const Case cases[] = {{"no key", "", page}, {"no image", kApiKey, ""}, {"neither", "", ""}};
    for (const Case& c : cases) {
        // A new listener for each case, so a connection made in one cannot be counted in the next.
        LoopbackListener service;
        DebugSettings settings(c.apiKey, c.image, service.Url("/services/zemkoplugin"));
        LogCapture log(LogFailedStep);
        ZemkoDebug window(nullptr);
        TestAction(window, "&Test soap")->trigger();
        // Nothing signals that no upload will come, so a late connection is given half a second to
        // show up.
        SleepMs(500);
        EXPECT_FALSE(service.Connected()) << c.name;
        EXPECT_EQ(log.Count(LogFailedStep, "debug-api-key"), 1) << c.name << ": " << log.Text();
    }
}

// Needs the real document service client; the placeholder does not send.
TEST(ZemkoDebug, TestSoapUploadsTheConfiguredPage)
{
    TempDir dir;
    LoopbackListener service;
    DebugSettings settings(kApiKey, WriteTestPage(dir), service.Url("/services/zemkoplugin"));
    ZemkoDebug window(nullptr);
    TestAction(window, "&Test soap")->trigger();
    const std::string request = service.Received();
    EXPECT_NE(request.find("POST /services/zemkoplugin"), std::string::npos) << request;
    EXPECT_NE(request.find(kApiKey), std::string::npos);
    EXPECT_NE(request.find(">3640<"), std::string::npos);
    // The closing quote pins the end of a quoted name without fixing the rest of it.
    EXPECT_NE(request.find(".png\""), std::string::npos) << request;
}

} // namespace
