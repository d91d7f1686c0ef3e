#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "childprocess.h"
#include "plugintestclient.h"
#include "tempdir.h"

namespace {

// The real agent, offscreen, with its settings in a scratch XDG_CONFIG_HOME.
class AgentStartup : public ::testing::Test
{
protected:
    void StartAgent(const std::string& settings) { StartAgentAs(m_agent, settings, "stdout.txt"); }

    // Every agent of a test shares one runtime folder, as the agents of one user do.
    void StartAgentAs(ChildProcess& agent, const std::string& settings, const std::string& output)
    {
        m_dir.WriteAgentSettings(settings);
        ASSERT_TRUE(agent.Start(AGENTZEMKO, AGENTZEMKO, {},
                                {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + m_dir.Path(), "XDG_CACHE_HOME=" + m_dir.Path(),
                                 "SANE_CONFIG_DIR=" + m_dir.Path(), m_runtimeEntry},
                                m_dir.File(output)));
    }

    // The agent has applied its log settings once the log file exists.
    void WaitForLogFile(const std::string& path)
    {
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); }, 10000)) << path;
        SleepMs(300);
        ASSERT_TRUE(m_agent.Running());
    }

    std::string Stdout() const { return ReadFileText(m_dir.File("stdout.txt")); }

    TempDir m_dir;
    TempDir m_runtime;
    // The agents' XDG_RUNTIME_DIR; the bare name unsets it.
    std::string m_runtimeEntry = "XDG_RUNTIME_DIR=" + m_runtime.Path();
    ChildProcess m_agent;
};

ino_t InodeOf(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

TEST_F(AgentStartup, CrashLineReachesBothSinksAndStatusCarriesTheSignal)
{
    struct Case {
        int signal;
        std::string line;
    };
    for (const Case& c : {Case{SIGSEGV, "Got segmentation"}, Case{SIGABRT, "Abort program "}}) {
        const std::string log = m_dir.File("agent" + std::to_string(c.signal) + ".log");
        StartAgent("[General]\nlog-level=4\nlog-file=" + log + "\n");
        WaitForLogFile(log);
        m_agent.Signal(c.signal);
        ASSERT_TRUE(m_agent.Wait(5000));
        ASSERT_TRUE(m_agent.Exited());
        EXPECT_EQ(m_agent.ExitCode(), 128 + c.signal);
        EXPECT_NE(Stdout().find("Level= 4 " + c.line + " \r\n"), std::string::npos) << Stdout();
        EXPECT_NE(ReadFileText(log).find("Level= 4, " + c.line + "\r\n"), std::string::npos) << ReadFileText(log);
    }
}

TEST_F(AgentStartup, LevelZeroLogsNothingButStillCreatesTheFile)
{
    const std::string log = m_dir.File("quiet.log");
    StartAgent("[General]\nlog-level=0\nlog-file=" + log + "\n");
    WaitForLogFile(log);
    m_agent.Signal(SIGSEGV);
    ASSERT_TRUE(m_agent.Wait(5000));
    EXPECT_EQ(m_agent.ExitCode(), 139);
    EXPECT_EQ(ReadFileText(log), "");
    EXPECT_EQ(Stdout().find("Level="), std::string::npos) << Stdout();
}

TEST_F(AgentStartup, LevelTwoDropsTheTraceCrashLine)
{
    const std::string log = m_dir.File("two.log");
    StartAgent("[General]\nlog-level=2\nlog-file=" + log + "\n");
    WaitForLogFile(log);
    m_agent.Signal(SIGSEGV);
    ASSERT_TRUE(m_agent.Wait(5000));
    EXPECT_EQ(m_agent.ExitCode(), 139);
    EXPECT_EQ(ReadFileText(log).find("Got segmentation"), std::string::npos);
}

TEST_F(AgentStartup, SecondStartWritesASecondLogFile)
{
    const std::string log = m_dir.File("agent.log");
    std::filesystem::create_directories(m_dir.Path());
    { std::ofstream(log) << "earlier run\n"; }
    StartAgent("[General]\nlog-level=4\nlog-file=" + log + "\n");
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            if (entry.path().filename().string().rfind("agent.log", 0) == 0 && entry.path() != log)
                return true;
        return false;
    }, 10000));
    EXPECT_EQ(ReadFileText(log), "earlier run\n");
}

TEST_F(AgentStartup, TerminatesARunningZemkodesktop)
{
    ChildProcess desktop;
    ASSERT_TRUE(desktop.Start("/bin/sleep", "zemkodesktop", {"60"}));
    ASSERT_TRUE(WaitUntil([&] { return ReadFileText("/proc/" + std::to_string(desktop.Pid()) + "/cmdline").rfind("zemkodesktop", 0) == 0; }, 3000));
    StartAgent("[General]\n");
    ASSERT_TRUE(desktop.Wait(10000)) << "zemkodesktop still runs";
    EXPECT_TRUE(desktop.Signaled());
    EXPECT_EQ(desktop.TermSignal(), SIGTERM);
    EXPECT_TRUE(m_agent.Running());
}

// A plain-http service is named at start-up: everything sent to it can be read on the way.
TEST_F(AgentStartup, PlainHttpServiceIsReportedAtStartUp)
{
    const std::pair<std::string, bool> cases[] = {
        {"service-url=http://127.0.0.1:9/services/zemkoplugin\n", true},
        {"", true},
        {"service-url=\n", true},
        {"service-url=https://127.0.0.1:9/services/zemkoplugin\n", false},
    };
    int run = 0;
    for (const auto& c : cases) {
        const std::string log = m_dir.File("service" + std::to_string(++run) + ".log");
        StartAgent("[General]\nlog-level=2\nlog-file=" + log + "\n" + c.first);
        WaitForLogFile(log);
        const bool reported = ReadFileText(log).find("travel unencrypted") != std::string::npos;
        EXPECT_EQ(reported, c.second) << c.first << ReadFileText(log);
        m_agent.Kill();
    }
}

// One agent per user: a second one ends at once, logs why, and leaves the first one
// and its socket alone.
TEST_F(AgentStartup, ASecondAgentOfTheUserEndsAndLeavesTheFirstServing)
{
    const std::string socket = "/tmp/zemkosocket";
    StartAgent("[General]\nlog-level=2\n");
    PluginTestClient client;
    ASSERT_TRUE(client.Connect(socket, 10000));
    const ino_t inode = InodeOf(socket);

    ChildProcess second;
    StartAgentAs(second, "[General]\nlog-level=2\n", "second.txt");
    ASSERT_TRUE(second.Wait(5000)) << "the second agent still runs";
    EXPECT_NE(ReadFileText(m_dir.File("second.txt")).find("Level= 2 Another agent of this user runs"),
              std::string::npos) << ReadFileText(m_dir.File("second.txt"));
    EXPECT_EQ(InodeOf(socket), inode);
    EXPECT_TRUE(m_agent.Running());
    PluginTestClient later;
    ASSERT_TRUE(later.Connect(socket));
    EXPECT_EQ(later.ServerPid(), m_agent.Pid());
}

// The lock lives only in a folder of the user's own that nobody else may enter: a place
// another user made first is passed over, and without any such folder the agent does not
// run at all rather than run unlocked beside another one.
TEST_F(AgentStartup, TheLockLivesOnlyInAPrivateFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    TempDir shared;
    ASSERT_EQ(chmod(shared.Path().c_str(), 01777), 0);
    const std::string foreign = shared.File("runtime");
    const std::string fallback = "/tmp/zemko-" + std::to_string(geteuid()) + "-run";
    const std::string qtDefault = "/tmp/runtime-root";
    struct Case {
        const char* name;
        std::vector<std::string> plant;  // run as another user first
        std::string runtimeEntry;
        std::string lockFolder;  // empty: the agent must end
    };
    const Case cases[] = {
        {"our runtime folder", {}, m_runtimeEntry, m_runtime.Path()},
        {"another user's runtime folder", {"mkdir", "-m", "0700", foreign}, "XDG_RUNTIME_DIR=" + foreign, fallback},
        {"no runtime folder, another user's at the usual fallback", {"mkdir", "-m", "0777", qtDefault},
         "XDG_RUNTIME_DIR", fallback},
        {"no runtime folder, another user's at ours", {"mkdir", "-m", "0777", fallback}, "XDG_RUNTIME_DIR", ""},
    };
    // Qt's usual fallback may be in use by programs of this user; only another user's goes.
    const auto removePlanted = [&] {
        for (const std::string& place : {foreign, fallback})
            std::filesystem::remove_all(place);
        struct stat status;
        if (lstat(qtDefault.c_str(), &status) == 0 && status.st_uid != geteuid())
            std::filesystem::remove_all(qtDefault);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removePlanted();
        if (!c.plant.empty() && !std::filesystem::exists(c.plant.back())) {
            ASSERT_TRUE(RunAsNobody(c.plant));
        }
        m_runtimeEntry = c.runtimeEntry;
        StartAgent("[General]\nlog-level=2\n");
        if (c.lockFolder.empty()) {
            ASSERT_TRUE(m_agent.Wait(10000)) << "the agent runs without a lock";
            EXPECT_TRUE(m_agent.Exited() && m_agent.ExitCode() == 1);
            EXPECT_NE(Stdout().find("this agent ends"), std::string::npos) << Stdout();
            continue;
        }
        const std::string lock = c.lockFolder + "/zemko-agent.lock";
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(lock); }, 10000)) << lock;
        ChildProcess second;
        StartAgentAs(second, "[General]\nlog-level=2\n", "second.txt");
        ASSERT_TRUE(second.Wait(10000)) << "the second agent still runs";
        EXPECT_NE(ReadFileText(m_dir.File("second.txt")).find("Another agent of this user runs"), std::string::npos);
        EXPECT_TRUE(m_agent.Running());
        m_agent.Kill();
    }
    removePlanted();
}

// Another user who took the fixed socket and work paths first locks nobody out: the
// agent serves on the socket in its runtime folder and works in a private root there.
TEST_F(AgentStartup, AnotherUsersFixedPathsMoveTheAgentToItsRuntimeFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    std::filesystem::remove_all("/tmp/zemkosocket");
    std::filesystem::remove_all("/tmp/zemko");
    ASSERT_TRUE(RunAsNobody({"touch", "/tmp/zemkosocket"}));
    ASSERT_TRUE(RunAsNobody({"mkdir", "-m", "0777", "/tmp/zemko"}));
    StartAgent("[General]\nlog-level=1\n");
    PluginTestClient client;
    EXPECT_TRUE(client.Connect(m_runtime.File("zemkosocket"), 10000));
    EXPECT_EQ(client.ServerPid(), m_agent.Pid());
    EXPECT_TRUE(std::filesystem::is_directory(m_runtime.File("zemko/scan")));
    EXPECT_TRUE(std::filesystem::is_empty("/tmp/zemko"));
    EXPECT_NE(Stdout().find("Level= 1 Working folder /tmp/zemko is refused"), std::string::npos) << Stdout();
    m_agent.Kill();
    std::filesystem::remove_all("/tmp/zemkosocket");
    std::filesystem::remove_all("/tmp/zemko");
}

// Pages a killed agent left are swept by the next start, in the root it works in and in
// the fresh roots of earlier runs; what another user keeps there stays.
TEST_F(AgentStartup, ANewStartSweepsThePagesAKilledAgentLeft)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    namespace fs = std::filesystem;
    const std::string freshPrefix = "/tmp/zemko-" + std::to_string(geteuid()) + "-";
    const auto freshRoots = [&] {
        std::set<std::string> roots;
        for (const auto& entry : fs::directory_iterator("/tmp")) {
            const std::string name = entry.path().string();
            if (name.size() == freshPrefix.size() + 6 && name.compare(0, freshPrefix.size(), freshPrefix) == 0)
                roots.insert(name);
        }
        return roots;
    };
    struct Case {
        const char* name;
        bool foreignFixedRoot;  // another user holds /tmp/zemko, with a page of theirs
        bool runtimeFolder;
    };
    const Case cases[] = {{"the fixed root", false, true},
                          {"the runtime root, beside another user's fixed root", true, true},
                          {"a fresh root of an earlier run", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("/tmp/zemkosocket");
        fs::remove_all("/tmp/zemko");
        m_runtimeEntry = c.runtimeFolder ? "XDG_RUNTIME_DIR=" + m_runtime.Path() : "XDG_RUNTIME_DIR";
        if (c.foreignFixedRoot) {
            ASSERT_TRUE(RunAsNobody({"mkdir", "-m", "0777", "/tmp/zemko", "/tmp/zemko/scan"}));
            ASSERT_TRUE(RunAsNobody({"touch", "/tmp/zemko/scan/theirs.png"}));
        }
        const std::set<std::string> rootsBefore = freshRoots();
        const std::string socket = "/tmp/zemkosocket";
        StartAgent("[General]\nlog-level=3\n");
        PluginTestClient first;
        ASSERT_TRUE(first.Connect(socket, 10000));
        std::string root = c.foreignFixedRoot ? m_runtime.File("zemko") : "/tmp/zemko";
        if (!c.runtimeFolder) {
            std::set<std::string> made;
            for (const std::string& name : freshRoots())
                if (!rootsBefore.count(name))
                    made.insert(name);
            ASSERT_EQ(made.size(), 1u);
            root = *made.begin();
        }
        std::vector<std::string> left;
        for (const char* stage : {"scan", "process", "print"})
            left.push_back(root + "/" + stage + "/" + "0123456789abcdef0123456789abcdef.png");
        for (const std::string& page : left)
            ASSERT_TRUE(std::ofstream(page) << "page") << page;
        const std::string othersInOurs = root + "/process/theirs.png";
        ASSERT_TRUE(std::ofstream(othersInOurs) << "theirs");
        ASSERT_EQ(chown(othersInOurs.c_str(), 65534, 65534), 0);
        first.Close();
        m_agent.Kill();

        StartAgent("[General]\nlog-level=3\n");
        PluginTestClient second;
        ASSERT_TRUE(second.Connect(socket, 10000));
        EXPECT_EQ(second.ServerPid(), m_agent.Pid());
        for (const std::string& page : left)
            EXPECT_FALSE(fs::exists(page)) << page;
        EXPECT_TRUE(fs::exists(othersInOurs));
        if (c.foreignFixedRoot) {
            EXPECT_TRUE(fs::exists("/tmp/zemko/scan/theirs.png"));
        }
        if (!c.runtimeFolder) {
            EXPECT_FALSE(fs::exists(root + "/scan")) << "an earlier run's emptied stage stays";
        }
        second.Close();
        m_agent.Kill();
        for (const std::string& name : freshRoots())
            if (!rootsBefore.count(name))
                fs::remove_all(name);
    }
    fs::remove_all("/tmp/zemkosocket");
    fs::remove_all("/tmp/zemko");
}
