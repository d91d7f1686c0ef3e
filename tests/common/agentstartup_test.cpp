#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "childprocess.h"
#include "tempdir.h"

namespace {

// The real agent, offscreen, with its settings in a scratch XDG_CONFIG_HOME.
class AgentStartup : public ::testing::Test
{
protected:
    void StartAgent(const std::string& settings)
    {
        m_dir.WriteAgentSettings(settings);
        ASSERT_TRUE(m_agent.Start(AGENTZEMKO, AGENTZEMKO, {},
                                  {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + m_dir.Path(),
                                   "SANE_CONFIG_DIR=" + m_dir.Path()},
                                  m_dir.File("stdout.txt")));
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
    ChildProcess m_agent;
};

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
