#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

#include "cwindowabout.h"
#include "logcapture.h"
#include "zemkologger.h"
#include "zemkotray.h"
#include "zemkoversion.h"

namespace {

QSystemTrayIcon* TrayIconOf(ZemkoTrayMenu& tray)
{
    return tray.findChild<QSystemTrayIcon*>();
}

QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? "-" : action->text());
    return texts;
}

QAction* MenuAction(ZemkoTrayMenu& tray, const QString& text)
{
    for (QAction* action : TrayIconOf(tray)->contextMenu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

std::vector<CWindowAbout*> VisibleAboutWindows()
{
    std::vector<CWindowAbout*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (CWindowAbout* about = qobject_cast<CWindowAbout*>(widget); about && about->isVisible())
            windows.push_back(about);
    return windows;
}

TEST(TrayMenu, OffersAboutThenExitWithTheTrayPicture)
{
    ZemkoTrayMenu tray(nullptr);
    tray.CreateSystemTray();
    QSystemTrayIcon* icon = TrayIconOf(tray);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->parent(), &tray);
    ASSERT_NE(icon->contextMenu(), nullptr);
    EXPECT_EQ(icon->contextMenu()->parent(), &tray);
    EXPECT_EQ(MenuTexts(icon->contextMenu()), QStringList({"О программе", "Выход"}));
    for (QAction* action : icon->contextMenu()->actions()) {
        EXPECT_EQ(action->parent(), &tray);
        EXPECT_TRUE(action->icon().isNull());
    }
    EXPECT_FALSE(icon->icon().pixmap(16, 16).isNull());
    EXPECT_FALSE(tray.isVisible());
}

TEST(TrayMenu, StatusNotifierCategoryHintFollowsTheEnvironment)
{
    struct Case {
        const char* value; // nullptr: unset
        QVariant expected;
    };
    const Case cases[] = {{nullptr, QVariant()}, {"", QVariant()}, {"ApplicationStatus", QString("ApplicationStatus")}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("SNI_CATEGORY", c.value, 1);
        else
            unsetenv("SNI_CATEGORY");
        ZemkoTrayMenu tray(nullptr);
        tray.CreateSystemTray();
        EXPECT_EQ(TrayIconOf(tray)->property("_qt_sni_category"), c.expected) << (c.value ? c.value : "unset");
    }
    unsetenv("SNI_CATEGORY");
}

TEST(TrayMenu, MenuPopsUpAtTheCursorForEveryActivation)
{
    ZemkoTrayMenu tray(nullptr);
    tray.CreateSystemTray();
    QSystemTrayIcon* icon = TrayIconOf(tray);
    QMenu* menu = icon->contextMenu();
    const QPoint cursor(200, 150);
    for (QSystemTrayIcon::ActivationReason reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick,
                                                      QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Context}) {
        QCursor::setPos(cursor);
        ASSERT_EQ(QCursor::pos(), cursor);
        emit icon->activated(reason);
        EXPECT_TRUE(menu->isVisible()) << reason;
        EXPECT_EQ(menu->pos(), cursor) << reason;
        menu->hide();
    }
}

TEST(TrayMenu, AboutTwiceShowsOneWindowAndRaisesIt)
{
    ZemkoTrayMenu tray(nullptr);
    tray.CreateSystemTray();
    EXPECT_TRUE(VisibleAboutWindows().empty());
    QAction* about = MenuAction(tray, "О программе");
    ASSERT_NE(about, nullptr);
    about->trigger();
    ASSERT_EQ(VisibleAboutWindows().size(), 1u);
    CWindowAbout* window = VisibleAboutWindows().front();
    about->trigger();
    EXPECT_EQ(VisibleAboutWindows(), std::vector<CWindowAbout*>({window}));
}

TEST(TrayMenu, ExitEndsTheEventLoopAndTheTrayTakesTheAboutWindowAlong)
{
    auto tray = std::make_unique<ZemkoTrayMenu>(nullptr);
    tray->CreateSystemTray();
    MenuAction(*tray, "О программе")->trigger();
    QPointer<CWindowAbout> about = VisibleAboutWindows().front();
    QTimer::singleShot(0, [&] { MenuAction(*tray, "Выход")->trigger(); });
    QTimer::singleShot(10000, [] { QApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    tray.reset();
    EXPECT_TRUE(about.isNull());
}

class AboutWindowTest : public testing::Test
{
protected:
    QLabel* Label(const char* name) { return m_window.findChild<QLabel*>(name); }

    CWindowAbout m_window{nullptr};
};

TEST_F(AboutWindowTest, FormAsBuilt)
{
    EXPECT_EQ(m_window.objectName(), "CWindowAbout");
    EXPECT_EQ(m_window.windowTitle(), "О программе");
    EXPECT_EQ(m_window.minimumSize(), QSize(231, 309));
    EXPECT_EQ(m_window.maximumSize(), QSize(231, 309));
    EXPECT_EQ(m_window.contextMenuPolicy(), Qt::NoContextMenu);
    ASSERT_NE(m_window.centralWidget(), nullptr);
    EXPECT_EQ(m_window.centralWidget()->objectName(), "centralwidget");
    struct Row {
        const char* name;
        QRect geometry;
        QString text;
    };
    const Row rows[] = {
        {"label", {30, 10, 171, 81}, ""},
        {"label_2", {5, 90, 221, 20}, "Агент Zemko"},
        {"label_4", {5, 110, 221, 21}, "для сканирования и печати"},
        {"label_version", {5, 140, 221, 20}, "Версия {version} от {date}"},
        {"label_build", {5, 160, 221, 20}, "Сборка {build}"},
        {"label_7", {5, 190, 211, 20}, ""},
        {"label_8", {5, 210, 201, 20}, ""},
        {"label_link", {5, 240, 221, 20}, ""},
    };
    for (const Row& row : rows) {
        QLabel* label = Label(row.name);
        ASSERT_NE(label, nullptr) << row.name;
        EXPECT_EQ(label->parent(), m_window.centralWidget()) << row.name;
        EXPECT_EQ(label->geometry(), row.geometry) << row.name;
        if (!row.text.isEmpty()) {
            EXPECT_EQ(label->text(), row.text) << row.name;
        }
        if (QString(row.name) != "label") {
            EXPECT_EQ(label->alignment(), Qt::AlignCenter) << row.name;
        }
    }
    EXPECT_FALSE(Label("label_7")->text().isEmpty());
    EXPECT_FALSE(Label("label_8")->text().isEmpty());
    EXPECT_EQ(Label("label_4")->font().pointSize(), 11);
    EXPECT_EQ(Label("label")->pixmap(Qt::ReturnByValue).size(), QSize(171, 59));
    EXPECT_TRUE(Label("label_link")->text().contains("<a href=\"http://"));
    QPushButton* close = m_window.findChild<QPushButton*>("btnClose2");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->geometry(), QRect(67, 272, 98, 27));
    EXPECT_EQ(close->text(), "Закрыть");
}

TEST_F(AboutWindowTest, ShowingFillsVersionAndBuildAndCentresTheWindow)
{
    m_window.show();
    EXPECT_EQ(Label("label_version")->text(), QString("Версия " ZEMKO_VERSION " от ") + ZEMKO_BUILD_DATE);
    EXPECT_EQ(Label("label_build")->text(), "Сборка 117");
    EXPECT_TRUE(Label("label_link")->openExternalLinks());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((m_window.geometry().center() - centre).manhattanLength(), 1);
    m_window.hide();
    m_window.show();
    EXPECT_EQ(Label("label_version")->text(), QString("Версия " ZEMKO_VERSION " от ") + ZEMKO_BUILD_DATE);
}

// Shown for a second start, the window also ends the agent, in a row of its own below
// the form as built.
TEST_F(AboutWindowTest, OfferedExitEndsTheEventLoop)
{
    QPushButton* exit = m_window.findChild<QPushButton*>("btnExit");
    ASSERT_NE(exit, nullptr);
    m_window.show();
    EXPECT_FALSE(exit->isVisible());
    m_window.OfferExit();
    EXPECT_TRUE(exit->isVisible());
    EXPECT_EQ(exit->text(), "Выход");
    EXPECT_EQ(exit->geometry(), QRect(67, 307, 98, 27));
    EXPECT_EQ(m_window.minimumSize(), QSize(231, 344));
    EXPECT_EQ(m_window.maximumSize(), QSize(231, 344));
    EXPECT_EQ(m_window.findChild<QPushButton*>("btnClose2")->geometry(), QRect(67, 272, 98, 27));
    QTimer::singleShot(0, exit, &QPushButton::click);
    QTimer::singleShot(10000, [] { QApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST(TrayMenu, SecondStartShowsTheAboutWindowWithExit)
{
    ZemkoTrayMenu tray(nullptr);
    tray.CreateSystemTray();
    tray.onSecondStart();
    ASSERT_EQ(VisibleAboutWindows().size(), 1u);
    QPushButton* exit = VisibleAboutWindows().front()->findChild<QPushButton*>("btnExit");
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->isVisible());
}

TEST_F(AboutWindowTest, CloseButtonIsConnectedOnceAndHides)
{
    LogCapture log(LogTrace);
    for (int i = 0; i < 3; ++i) {
        m_window.show();
        m_window.hide();
    }
    m_window.show();
    m_window.findChild<QPushButton*>("btnClose2")->click();
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(log.Count(LogTrace, "OnCloseButton"), 1) << log.Text();
}

} // namespace
