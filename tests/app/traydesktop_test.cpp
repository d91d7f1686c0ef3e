// The agent's tray on a real desktop: an XEmbed tray (trayer), a StatusNotifierItem
// host's watcher on the session bus, and neither, when the agent must say once that it
// runs without an icon and how to reach it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>

#include "desktopagent.h"
#include "desktopsession.h"
#include "fakedesktopservices.h"
#include "x11probe.h"

namespace {

constexpr int kStartMs = 15000;
// The agent gives a desktop's panel a few seconds to come up before it looks.
constexpr int kTrayCheckMs = 8000;

const char* const kNoTrayLine = "Level= 2 The desktop has no system tray";
const char* const kTrayLine = "Level= 3 The desktop shows the agent's tray icon";

class TrayDesktop : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_desktop.Start()); }

    // The test's own connection to the desktop's bus, owning `service` with `object`.
    bool Offer(const QString& service, const QString& path, QObject* object)
    {
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(m_desktop.BusAddress()), "desktop-" + service));
        const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
        return m_bus->isConnected() && m_bus->registerObject(path, object, exported) && m_bus->registerService(service);
    }

    void StartAgent()
    {
        m_agent = std::make_unique<DesktopAgent>(m_desktop, std::vector<ZemkoTestDevice>{});
        ASSERT_TRUE(m_agent->Start());
    }

    bool AgentSaid(const std::string& text, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return m_agent->Output().find(text) != std::string::npos; }, timeoutMs);
    }

    // What dbus-send prints for a call on the desktop's bus.
    std::string DbusSend(const std::vector<std::string>& call)
    {
        std::vector<std::string> args = {"--session", "--print-reply"};
        args.insert(args.end(), call.begin(), call.end());
        ChildProcess send;
        const std::string output = m_desktop.Folder() + "/dbus-send.txt";
        if (!m_desktop.Launch(send, "/usr/bin/dbus-send", args, output) || !send.Wait(kStartMs))
            return std::string();
        return ReadFileText(output);
    }

    void TearDown() override
    {
        if (m_bus)
            QDBusConnection::disconnectFromBus(m_bus->name());
    }

    DesktopSession m_desktop;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<DesktopAgent> m_agent;
};

TEST_F(TrayDesktop, WithoutAnyTrayTheAgentSaysSoOnceAndStartsClean)
{
    FakeNotifications notifications;
    ASSERT_TRUE(Offer("org.freedesktop.Notifications", "/org/freedesktop/Notifications", &notifications));
    StartAgent();
    ASSERT_TRUE(AgentSaid(kNoTrayLine, kTrayCheckMs)) << m_agent->Output();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.summaries.isEmpty(); }, kStartMs)) << m_agent->Output();
    EXPECT_EQ(notifications.summaries, QStringList({"Агент Zemko работает без значка"}));
    EXPECT_EQ(m_agent->Output().find(kTrayLine), std::string::npos);
    // Nothing Qt complains about at start-up, such as a timer given a negative interval.
    EXPECT_EQ(m_agent->Output().find("QObject::"), std::string::npos) << m_agent->Output();
    EXPECT_TRUE(m_agent->Running());
}

TEST_F(TrayDesktop, AnXEmbedTrayHoldsTheIcon)
{
    ChildProcess trayer;
    ASSERT_TRUE(m_desktop.Launch(trayer, "/usr/bin/trayer", {}, m_desktop.Folder() + "/trayer.txt"));
    X11Probe probe(m_desktop.Display());
    ASSERT_TRUE(WaitUntil([&] { return probe.XEmbedTrayRuns(); }, kStartMs));
    StartAgent();
    EXPECT_TRUE(WaitUntil([&] { return !probe.EmbeddedWindowsOf(m_agent->Pid()).empty(); }, kStartMs))
        << m_agent->Output();
    ASSERT_TRUE(AgentSaid(kTrayLine, kTrayCheckMs)) << m_agent->Output();
    EXPECT_EQ(m_agent->Output().find(kNoTrayLine), std::string::npos);
}

TEST_F(TrayDesktop, AStatusNotifierHostGetsTheItem)
{
    FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(Offer("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", &watcher));
    StartAgent();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items.isEmpty(); }, kStartMs)) << m_agent->Output();
    ASSERT_TRUE(AgentSaid(kTrayLine, kTrayCheckMs)) << m_agent->Output();
    EXPECT_EQ(m_agent->Output().find(kNoTrayLine), std::string::npos);

    // The host builds the item's menu from what the item publishes.
    const std::string item = watcher.items.front().toStdString();
    const std::string menu = DbusSend({"--dest=" + item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                                       "string:org.kde.StatusNotifierItem", "string:Menu"});
    const size_t quote = menu.find("object path \"");
    ASSERT_NE(quote, std::string::npos) << menu;
    const std::string path = menu.substr(quote + 13, menu.find('"', quote + 13) - quote - 13);
    const std::string layout =
        DbusSend({"--dest=" + item, path, "com.canonical.dbusmenu.GetLayout", "int32:0", "int32:-1", "array:string:"});
    const size_t about = layout.find("\"О программе\"");
    EXPECT_NE(about, std::string::npos) << layout;
    EXPECT_NE(layout.find("\"Выход\"", about), std::string::npos) << layout;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
