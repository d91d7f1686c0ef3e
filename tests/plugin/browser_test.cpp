// The plug-in in the test browser: page API, callbacks and the IPC client,
// against the scripted peer or, where available, the real agent.

#include <future>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "browsertestbase.h"
#include "ipcprotocol.h"

namespace {

const std::string kKey = "api-key-0123456789";

// The Qt settings form of a text: characters beyond ASCII as \x escapes.
std::string IniEscaped(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\x%04x", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out;
}

std::string UrlEscaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        char escape[4];
        snprintf(escape, sizeof(escape), "%%%02X", c);
        out += isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(escape);
    }
    return out;
}

} // namespace

class PluginPage : public BrowserTestBase
{
};

TEST_F(PluginPage, BrowserListsThePluginAndPageSeesItsNames)
{
    PageRun run = RunPage(PLUGINS_NOAGENT, "entry.html");
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(run.output, "NP_Initialize"), 1);
}

TEST_F(PluginPage, EveryMethodAcceptsAndRefusesItsArguments)
{
    PageRun run = RunPage(PLUGINS_NOAGENT, "args.html");
    EXPECT_PAGE_PASSED(run);
    // The key never reaches the log; its masked form does.
    EXPECT_EQ(run.output.find("test-api-key"), std::string::npos);
    EXPECT_NE(run.output.find("Do scan for te********ey"), std::string::npos);
    EXPECT_GE(CountOf(run.output, "StopScan"), 5);
}

struct SettingsCase {
    const char* name;
    std::string settings;       // INI lines before the run, beside the page settings
    std::string query;          // what the page expects and sets
    bool scannerKept;           // "selected_scanner" still stored afterwards
    std::string modeAfter;
};

void PrintTo(const SettingsCase& settingsCase, std::ostream* out)
{
    *out << settingsCase.name;
}

class PluginSettings : public BrowserTestBase, public ::testing::WithParamInterface<SettingsCase>
{
};

TEST_P(PluginSettings, ShareTheAgentsStore)
{
    const SettingsCase& c = GetParam();
    WritePageSettings(c.settings);
    PageRun run = RunPage(PLUGINS_NOAGENT, "settings.html", c.query);
    EXPECT_PAGE_PASSED(run);
    std::string stored = ReadFileText(m_home.AgentSettingsPath());
    EXPECT_EQ(stored.find("selected_scanner=") != std::string::npos, c.scannerKept) << stored;
    EXPECT_NE(stored.find("scan_mode=" + c.modeAfter), std::string::npos) << stored;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginSettings,
    ::testing::Values(
        SettingsCase{"Empty", "", "scanner=&mode=1&set=5", false, "5"},
        SettingsCase{"CyrillicScannerModeFiveKept",
                     "selected_scanner=" + IniEscaped(u"Тестовый сканер") + "\nscan_mode=5\n",
                     "scanner=" + UrlEscaped("Тестовый сканер") + "&mode=5&set=5", true, "5"},
        SettingsCase{"ModeOneRemovesSelection", "selected_scanner=test:0\nscan_mode=5\n",
                     "scanner=test%3A0&mode=5&set=1", false, "1"},
        SettingsCase{"UnreadableModeIsZero", "scan_mode=abc\n", "scanner=&mode=0&set=1", false, "1"}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

class PluginWithPeer : public BrowserTestBase
{
};

TEST_F(PluginWithPeer, ScanSelectionPrintAndStopReachThePeerAndStatesReachThePage)
{
    StartPeer();
    PageRun run = RunPage(PLUGINS_NOAGENT, "scan.html", "key=" + kKey, 60);
    EXPECT_PAGE_PASSED(run);
    std::smatch job;
    ASSERT_TRUE(std::regex_search(run.output, job, std::regex("jobid=(\\d+)"))) << run.output;
    std::string log = PeerLog();
    EXPECT_NE(log.find("cmd=100 job=" + job[1].str() + " fax=1 msg=7 keylen=" + std::to_string(kKey.size()) +
                       " key=" + kKey + " print="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("cmd=101 job=0 fax=0 msg=0 keylen=0 key= print="), std::string::npos) << log;
    EXPECT_NE(log.find("cmd=104 job=0 fax=0 msg=0 keylen=" + std::to_string(kKey.size()) + " key=" + kKey +
                       " print=print-request-text"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("cmd=103 job=" + job[1].str() + " fax=0"), std::string::npos) << log;
    // One connection serves every request (the first one is the test's own probe); it is quiet while idle.
    EXPECT_EQ(CountOf(log, "accept conn="), 2) << log;
    EXPECT_EQ(CountOf(log, "ping conn="), 0) << log;
    // This browser takes asynchronous calls: states are handed over as they arrive, with no timer.
    EXPECT_EQ(CountOf(run.output, "States reach the page by asynchronous calls"), 1);
    EXPECT_EQ(CountOf(run.output, "Wire(Command::GetScanner)"), 1);
}

TEST_F(PluginWithPeer, SecondScanMovesTheCallback)
{
    StartPeer();
    PageRun run = RunPage(PLUGINS_NOAGENT, "move.html", "", 60);
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(PeerLog(), "cmd=100"), 2) << PeerLog();
}

TEST_F(PluginWithPeer, TwoInstancesInOnePage)
{
    StartPeer();
    PageRun run = RunPage(PLUGINS_NOAGENT, "instances.html", "", 60);
    EXPECT_PAGE_PASSED(run);
    // One connection for each instance, beside the test's own probe.
    EXPECT_EQ(CountOf(PeerLog(), "accept conn="), 3) << PeerLog();
}

TEST_F(PluginWithPeer, InstancesComeAndGoWithoutLeavingThreads)
{
    StartPeer();
    PageRun run = RunPage(PLUGINS_NOAGENT, "cycle.html", "", 60);
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(run.output, "Level= 4 CPageClient "), 11);
    EXPECT_EQ(CountOf(run.output, "Level= 4 ~CPageClient "), 11);
}

// Instances that scan at the same time, in one page and in two pages: each
// callback gets only the states of its own instance's connection, and one
// instance's end leaves the others' callbacks. (The end is tested across pages:
// within one page this browser may tie a page function handed to one instance to
// another instance's script context, which dies with that instance.)
struct InstancesCase {
    const char* name;
    const char* page;
    int scans;   // scan requests the peer receives
    int prints;  // print requests
};

void PrintTo(const InstancesCase& instancesCase, std::ostream* out)
{
    *out << instancesCase.name;
}

class PluginInstances : public BrowserTestBase, public ::testing::WithParamInterface<InstancesCase>
{
};

TEST_P(PluginInstances, EachCallbackGetsItsOwnInstancesStates)
{
    const InstancesCase& c = GetParam();
    StartPeer();
    PageRun run = RunPage(PLUGINS_NOAGENT, c.page, "", 60);
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(PeerLog(), "cmd=100"), c.scans) << PeerLog();
    EXPECT_EQ(CountOf(PeerLog(), "cmd=104"), c.prints) << PeerLog();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginInstances,
    ::testing::Values(InstancesCase{"OnePage", "perinstance.html", 2, 2},
                      InstancesCase{"TwoPagesThenOneEnds", "twopages.html", 2, 1}),
    [](const ::testing::TestParamInfo<InstancesCase>& info) { return std::string(info.param.name); });

TEST_F(PluginWithPeer, HeldObjectFailsOnceItsInstanceHasEnded)
{
    StartPeer();
    PageRun run = RunPage(PLUGINS_NOAGENT, "heldobject.html", "", 60);
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(run.output, "CPageClient::End"), 1);
    // The instance's connection closed with its end; nothing was sent afterwards.
    EXPECT_NE(PeerLog().find("close conn=2"), std::string::npos) << PeerLog();
    EXPECT_EQ(CountOf(PeerLog(), "request conn="), 1) << PeerLog();
}

// A file:// page (every test page) against allowed-origins settings.
struct OriginCase {
    const char* name;
    std::string settings;  // INI lines beside full logging
    std::string query;
    bool allowed;
};

void PrintTo(const OriginCase& originCase, std::ostream* out)
{
    *out << originCase.name;
}

class PluginOrigins : public BrowserTestBase, public ::testing::WithParamInterface<OriginCase>
{
};

TEST_P(PluginOrigins, OnlyAnAllowedPageIsServed)
{
    const OriginCase& c = GetParam();
    WriteSettings(c.settings);
    StartPeer();
    PageRun run = RunPage(PLUGINS_NOAGENT, "origin.html", c.query, 40);
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(run.output, "Level= 2 Page origin \"file://\" is not allowed"), c.allowed ? 0 : 1);
    // A refused page reads and writes no setting and reaches no agent.
    std::string stored = ReadFileText(m_home.AgentSettingsPath());
    EXPECT_EQ(stored.find("scan_mode=5") != std::string::npos, c.allowed) << stored;
    if (c.allowed) {
        EXPECT_GE(CountOf(PeerLog(), "request conn="), 1) << PeerLog();
    } else {
        EXPECT_EQ(CountOf(PeerLog(), "accept conn="), 1) << PeerLog();
        EXPECT_EQ(CountOf(run.output, "GetSelectedScanner"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginOrigins,
    ::testing::Values(
        OriginCase{"FileAllowed", "allowed-origins=file://\n", "expect=allowed", true},
        OriginCase{"FileAmongOthers", "allowed-origins=http://zemko.example.com, file://\n", "expect=allowed", true},
        OriginCase{"DefaultListIsTheServiceOnly", "", "expect=refused", false},
        OriginCase{"DefaultListOfAnotherService", "service-url=https://fax.example.org/services/zemkoplugin\n",
                   "expect=refused", false},
        OriginCase{"WebOriginsOnly", "allowed-origins=http://zemko.example.com, https://*.zemko.example.com\n",
                   "expect=refused", false},
        OriginCase{"SpoofedLocation", "allowed-origins=http://zemko.example.com\n", "expect=refused&spoof=1",
                   false}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

// The plug-in writes only the levels "log-level" asks for (nothing without it), on a
// refused page, which logs once at level 2 and traces at level 4.
struct LoggingCase {
    const char* name;
    std::string level;  // the "log-level" line, empty for none
    bool failedSteps;   // level 2 lines written
    bool traces;        // level 3 and 4 lines written
};

void PrintTo(const LoggingCase& loggingCase, std::ostream* out)
{
    *out << loggingCase.name;
}

class PluginLogging : public BrowserTestBase, public ::testing::WithParamInterface<LoggingCase>
{
};

TEST_P(PluginLogging, WritesOnlyTheLevelsTheSettingsAskFor)
{
    const LoggingCase& c = GetParam();
    m_home.WriteAgentSettings("[General]\nallowed-origins=http://zemko.example.com\n" + c.level);
    PageRun run = RunPage(PLUGINS_NOAGENT, "origin.html", "expect=refused", 40);
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(run.output, "Level= 1"), 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "Level= 2 Page origin"), c.failedSteps ? 1 : 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "Level= 4 NP_Initialize") == 1, c.traces) << run.output;
    if (!c.traces) {
        EXPECT_EQ(CountOf(run.output, "Level= 3") + CountOf(run.output, "Level= 4"), 0) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginLogging,
    ::testing::Values(LoggingCase{"Absent", "", false, false}, LoggingCase{"Zero", "log-level=0\n", false, false},
                      LoggingCase{"FailedSteps", "log-level=2\n", true, false},
                      LoggingCase{"Trace", "log-level=4\n", true, true}),
    [](const ::testing::TestParamInfo<LoggingCase>& info) { return std::string(info.param.name); });

class PluginSendFailure : public BrowserTestBase, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(PluginSendFailure, GivesExactlyOneMinusOneThenLaterStates)
{
    const std::string kind = GetParam();
    StartPeer();
    PageRun run = RunPage(PLUGINS_FAILSEND, "failnotice.html", "kind=" + kind, 60,
                          {"ZEMKO_FAIL_SEND_CMD=" + std::string(kind == "scan" ? "100" : "104")});
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(run.output, "send has failed"), 1);
    EXPECT_EQ(CountOf(PeerLog(), kind == "scan" ? "cmd=100" : "cmd=104"), 1) << PeerLog();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PluginSendFailure, ::testing::Values("scan", "print"));

class PluginWithoutAgent : public BrowserTestBase
{
};

TEST_F(PluginWithoutAgent, TenAttemptsThenMinusOne)
{
    unlink(ZEMKO_SOCKET_PATH);
    PageRun run = RunPage(PLUGINS_NOAGENT, "unanswered.html", "", 40);
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(run.output, "connect has failed err = 2"), 10);
    EXPECT_EQ(CountOf(run.output, "Start of /nonexistent/zemko/agentzemko has failed"), 10);
    std::smatch elapsed;
    ASSERT_TRUE(std::regex_search(run.output, elapsed, std::regex("elapsed=(\\d+)")));
    int ms = std::stoi(elapsed[1].str());
    EXPECT_GE(ms, 4000);
    EXPECT_LE(ms, 9000);
}

TEST_F(PluginWithoutAgent, RefusesAServerOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "Needs root to run the peer as another user";
    StartPeer({"ZEMKO_PEER_USER=nobody"});
    PageRun run = RunPage(PLUGINS_NOAGENT, "unanswered.html", "", 40);
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(run.output, "not as ours: refused"), 10);
    EXPECT_EQ(CountOf(PeerLog(), "request"), 0) << PeerLog();
}

TEST_F(PluginWithoutAgent, MovesOnToTheRuntimeSocketPastAnotherUsersAgent)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "Needs root to run the peer as another user";
    const std::string runtime = m_home.File("runtime");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ChildProcess foreign;
    StartPeerOn(foreign, ZEMKO_SOCKET_PATH, {"ZEMKO_PEER_USER=nobody"}, m_home.File("foreign.log"));
    StartPeerOn(m_peer, runtime + "/zemkosocket", {}, m_home.File("peer.log"));
    PageRun run = RunPage(PLUGINS_NOAGENT, "startagent.html", "", 40, {"XDG_RUNTIME_DIR=" + runtime});
    EXPECT_PAGE_PASSED(run);
    EXPECT_GE(CountOf(run.output, "not as ours: refused"), 1);
    EXPECT_EQ(CountOf(PeerLog(), "cmd=100"), 1) << PeerLog();
    EXPECT_EQ(CountOf(ReadFileText(m_home.File("foreign.log")), "request"), 0);
    foreign.Kill();
}

TEST_F(PluginWithoutAgent, StartsTheAgentWhenNoneRuns)
{
    unlink(ZEMKO_SOCKET_PATH);
    ASSERT_TRUE(BuildTreeAgents().empty());
    PageRun run = RunPage(PLUGINS_PEERAGENT, "startagent.html", "", 40);
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(BuildTreeAgents().size(), 1u);
    EXPECT_NE(PeerLog().find("listening pid="), std::string::npos);
    EXPECT_EQ(CountOf(PeerLog(), "cmd=100"), 1) << PeerLog();
    unlink(ZEMKO_SOCKET_PATH);
}

// The real agent: these run once the agent serves its socket.
class PluginWithRealAgent : public BrowserTestBase
{
protected:
    // By default no scanner backend: the agent answers a scan without waiting for a
    // user. With SANE's test backend a scan waits in its window.
    std::vector<std::string> AgentEnvironment(const std::string& backends = "")
    {
        std::string sane = m_home.File(backends.empty() ? "sane" : "sane-" + backends);
        mkdir(sane.c_str(), 0700);
        WriteFile(sane + "/dll.conf", backends);
        return {"HOME=" + m_home.Path(), "XDG_CONFIG_HOME=" + m_home.Path(), "SANE_CONFIG_DIR=" + sane,
                "QT_QPA_PLATFORM=xcb"};
    }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        FILE* file = fopen(path.c_str(), "w");
        if (file) {
            fputs(text.c_str(), file);
            fclose(file);
        }
    }

    // Starts the built agent; false when it does not listen within five seconds.
    bool StartRealAgent(ChildProcess& agent, const std::string& backends = "")
    {
        unlink(ZEMKO_SOCKET_PATH);
        if (!agent.Start(REAL_AGENT, "agentzemko", {}, AgentEnvironment(backends), m_home.File("agent.out")))
            return false;
        return WaitUntil([] { return SocketAccepts(); }, 5000);
    }
};

TEST_F(PluginWithRealAgent, ScanIsAnsweredWithStates)
{
    ChildProcess agent;
    if (!StartRealAgent(agent))
        GTEST_SKIP() << "The built agentzemko does not listen on " ZEMKO_SOCKET_PATH " within 5 s";
    PageRun run = RunPage(PLUGINS_NOAGENT, "realagent.html", "", 90, AgentEnvironment());
    EXPECT_PAGE_PASSED(run);
    agent.Kill();
}

TEST_F(PluginWithRealAgent, PluginStartsTheRealAgent)
{
    {
        ChildProcess probe;
        bool listens = StartRealAgent(probe);
        probe.Kill();
        if (!listens)
            GTEST_SKIP() << "The built agentzemko does not listen on " ZEMKO_SOCKET_PATH " within 5 s";
    }
    unlink(ZEMKO_SOCKET_PATH);
    PageRun run = RunPage(PLUGINS_REALAGENT, "realagent.html", "", 90, AgentEnvironment());
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(BuildTreeAgents().size(), 1u);
}

TEST_F(PluginWithRealAgent, AgentKilledDuringAScanGivesOneMinusOneAndTheNextRequestStartsAnother)
{
    // The first agent scans with the test backend, so its job waits in the scan window;
    // the one the plug-in starts later has no scanner and answers at once.
    ChildProcess agent;
    if (!StartRealAgent(agent, "test"))
        GTEST_SKIP() << "The built agentzemko does not listen on " ZEMKO_SOCKET_PATH " within 5 s";
    const pid_t killed = agent.Pid();
    std::future<PageRun> page = std::async(std::launch::async, [this] {
        return RunPage(PLUGINS_REALAGENT, "agentgone.html", "", 120, AgentEnvironment());
    });
    const bool scanning =
        WaitUntil([&] { return ReadFileText(m_home.File("agent.out")).find("Got cmd 100") != std::string::npos; },
                  30000);
    agent.Kill();
    PageRun run = page.get();
    ASSERT_TRUE(scanning) << ReadFileText(m_home.File("agent.out"));
    EXPECT_PAGE_PASSED(run);
    EXPECT_EQ(CountOf(run.output, "first job state -1"), 1) << run.output;
    EXPECT_EQ(CountOf(run.output, "The agent has closed the connection"), 1);
    const std::vector<int> agents = BuildTreeAgents();
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_NE(agents[0], killed);
}
