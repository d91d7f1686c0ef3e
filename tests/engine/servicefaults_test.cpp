#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/mount.h>

#include "childprocess.h"
#include "enginetest.h"
#include "faxserviceprocess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kWorkRoot = "/tmp/zemko";
const char* const kScanFolder = "/tmp/zemko/scan";
const char* const kPrintFolder = "/tmp/zemko/print";
const char* const kProcessFolder = "/tmp/zemko/process";
// Set in the copy of this program that runs in a private mount namespace.
const char* const kPrivateMountVariable = "ZEMKO_PRIVATE_MOUNT";

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.insert(entry.path().string());
    return names;
}

// Print states arriving on the client until the download's outcome (2, -6 or -7)
// or the timeout.
std::vector<int> PrintStatesUntilOutcome(PluginTestClient& client, int timeoutMs = 60000)
{
    std::vector<int> states;
    IpcResponse record;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (!client.Receive(record, 200) || record.nCmd != Wire(RecordKind::PrintState))
            continue;
        states.push_back(record.nState);
        if (record.nState != Wire(PrintState::Started))
            break;
    }
    return states;
}

// The job engine against the local fax service: the settings point at it for the
// test and back at the closed port of the other tests afterwards.
// The fixed work folders, which the disk fault cases mount over.
class ServiceFaultTest : public StateMachineTest
{
protected:
    ServiceFaultTest()
    {
        m_paths = WorkPaths::Defaults();
        m_paths.socket = m_dir.File("zemko.sock");
    }
    ~ServiceFaultTest() override
    {
        if (m_bSettingsChanged)
            std::ofstream(SettingsFile()) << m_savedSettings;
    }

    void StartService(const std::vector<std::string>& options)
    {
        m_savedSettings = ReadFileText(SettingsFile());
        m_bSettingsChanged = true;
        ASSERT_TRUE(m_service.Start(options)) << m_service.Output();
        std::ofstream(SettingsFile()) << "[General]\nservice-url=" << m_service.Url() << "\n";
    }

    static std::string SettingsFile() { return std::string(getenv("XDG_CONFIG_HOME")) + "/zemko/agent.conf"; }

    bool WaitForRequest() { return WaitUntil([this] { return !m_service.Journal().empty(); }, 20000); }

    // A color page of job `jobId`, queued as the scanner queues it.
    std::string QueuePage(int jobId, int connection, FaxType type = FaxTypeColor)
    {
        const std::string file = ScannedPage(type, "job" + std::to_string(jobId) + "-" + std::to_string(++m_nPages));
        m_machine->AddToProcess(Page(jobId, connection, type, file));
        return file;
    }

    FaxServiceProcess m_service;
    std::string m_savedSettings;
    bool m_bSettingsChanged = false;
    int m_nPages = 0;
};

// ---- print pages whose header claims too many pixels ---------------------------

// Also headers past the decoder's own bounds, which tell no size at all.
TEST_F(ServiceFaultTest, PagesClaimingMoreThanAHundredMegapixelsAreRefusedUnprinted)
{
    PluginTestClient client;
    const int id = Connect(client);
    StartService({"--pages", "2"});
    const std::set<std::string> before = FilesIn(kPrintFolder);
    for (const char* header : {"10001x10000", "20000x20000", "1x100000001", "2000000x2000000"}) {
        ASSERT_TRUE(m_service.Control(std::string(R"({"page_header": ")") + header + "\"}"));

        m_machine->Print(id, "key", "doc");

        EXPECT_EQ(PrintStatesUntilOutcome(client), (std::vector<int>{1, -6})) << header;
        EXPECT_EQ(FilesIn(kPrintFolder), before) << header;
    }
}

// ---- the agent's exit during an exchange with the service -----------------------

struct ExchangeCase {
    const char* name;
    std::vector<std::string> options;
    bool print;
};

// Names the case in test listings.
void PrintTo(const ExchangeCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class ExitDuringExchangeTest : public ServiceFaultTest, public ::testing::WithParamInterface<ExchangeCase>
{
};

TEST_P(ExitDuringExchangeTest, WaitsForTheLoopsOnlyBriefly)
{
    StartService(GetParam().options);
    if (GetParam().print)
        m_machine->Print(-1, "key", "doc");
    else
        QueuePage(3, -1);
    ASSERT_TRUE(WaitForRequest());

    const auto started = Clock::now();
    DestroyMachine();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, ExitDuringExchangeTest,
    ::testing::Values(ExchangeCase{"upload_answer_awaited", {"--upload", "hang"}, false},
                      ExchangeCase{"upload_answer_trickling", {"--write-rate", "20"}, false},
                      ExchangeCase{"print_answer_awaited", {"--print", "hang"}, true},
                      ExchangeCase{"print_answer_trickling", {"--write-rate", "2000"}, true}),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return info.param.name; });

// ---- the end of a job --------------------------------------------------------------

// A page counts until its upload is over, whether it waits in the queue or is being sent.
TEST_F(ServiceFaultTest, IsLastJobLooksAtTheQueueAndThePageBeingSent)
{
    EXPECT_TRUE(m_machine->IsLastJob(30));
    StartService({"--upload", "slow", "--delay", "3"});
    QueuePage(30, -1);
    ASSERT_TRUE(WaitForRequest());
    QueuePage(31, -1);
    EXPECT_FALSE(m_machine->IsLastJob(30));
    EXPECT_FALSE(m_machine->IsLastJob(31));
    EXPECT_TRUE(m_machine->IsLastJob(32));
    EXPECT_TRUE(WaitUntil([&] { return m_machine->IsLastJob(30) && m_machine->IsLastJob(31); }, 20000));
}

// The second page is queued while the first one is being sent.
TEST_F(ServiceFaultTest, OnlyTheLastPageOfAJobEndsIt)
{
    PluginTestClient client;
    const int id = Connect(client);
    StartService({"--upload", "slow", "--delay", "2"});
    QueuePage(9, id);
    ASSERT_TRUE(WaitForRequest());
    QueuePage(9, id);
    const std::vector<int> states = ScanStatesUntil(client, Wire(ScanState::JobDone));
    EXPECT_EQ(Without(states, Wire(ScanState::Uploaded)), (std::vector<int>{3, 3, 6}));
    EXPECT_TRUE(client.ReceiveUntilQuiet(500).empty());
}

// ---- StopScan while the service's answer is awaited ------------------------------

TEST_F(ServiceFaultTest, StopScanEndsAnUploadWhoseAnswerIsAwaited)
{
    PluginTestClient client;
    const int id = Connect(client);
    StartService({"--upload", "slow", "--delay", "60"});
    const std::string file = QueuePage(21, id);
    ASSERT_TRUE(WaitForRequest());

    const auto stopped = Clock::now();
    m_machine->StopScan(id, 21);

    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(file); }, 3000));
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_EQ(ScanStatesUntil(client, Wire(ScanState::JobDone), 1500), (std::vector<int>{3}));
}

// ---- a full or read-only disk -----------------------------------------------------

// Jobs on a small file system of their own mounted over the work folders; only in a
// private mount namespace (see DiskFaults below).
class PrivateMount : public ServiceFaultTest
{
protected:
    void SetUp() override
    {
        if (!getenv(kPrivateMountVariable))
            GTEST_SKIP() << "runs inside DiskFaults only";
        fs::create_directories(kWorkRoot);
        ASSERT_EQ(mount("tmpfs", kWorkRoot, "tmpfs", 0, "size=16m,mode=0700"), 0) << errno;
        // The scanned pages sit on a disk of their own: the faults hit only the folders
        // the agent writes while it processes and prints.
        const std::string scanned = m_dir.File("scanned");
        fs::create_directories(scanned);
        fs::create_directories(kScanFolder);
        ASSERT_EQ(mount(scanned.c_str(), kScanFolder, nullptr, MS_BIND, nullptr), 0) << errno;
        ServiceFaultTest::SetUp();
    }

    void TearDown() override
    {
        DestroyMachine();
        if (getenv(kPrivateMountVariable))
            umount2(kWorkRoot, MNT_DETACH);
    }
};

// Fills the file system to the last block.
void FillDisk()
{
    std::ofstream filler(std::string(kWorkRoot) + "/filler", std::ios::binary);
    const std::string block(64 * 1024, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
}

void EmptyDisk()
{
    fs::remove(std::string(kWorkRoot) + "/filler");
}

void Remount(unsigned long flags)
{
    ASSERT_EQ(mount("tmpfs", kWorkRoot, "tmpfs", MS_REMOUNT | flags, "size=16m,mode=0700"), 0) << errno;
}

struct DiskFault {
    const char* name;
    std::function<void()> apply;
    std::function<void()> mend;
};

TEST_F(PrivateMount, JobsFailWithoutLeftoversAndWorkOnceTheDiskIsMended)
{
    PluginTestClient client;
    const int id = Connect(client);
    StartService({"--pages", "10"});
    const DiskFault faults[] = {
        {"full", FillDisk, EmptyDisk},
        {"read_only", [] { Remount(MS_RDONLY); }, [] { Remount(0); }},
    };
    for (const DiskFault& fault : faults) {
        fault.apply();
        const std::string page = QueuePage(40, id, FaxTypeGray);
        EXPECT_EQ(ScanStatesUntil(client, Wire(ScanState::ProcessFailed)), (std::vector<int>{3, -5})) << fault.name;
        m_machine->Print(id, "key", "doc");
        EXPECT_EQ(PrintStatesUntilOutcome(client), (std::vector<int>{1, -6})) << fault.name;
        EXPECT_FALSE(fs::exists(page)) << fault.name;
        EXPECT_TRUE(FilesIn(kProcessFolder).empty()) << fault.name;
        EXPECT_TRUE(FilesIn(kPrintFolder).empty()) << fault.name;

        fault.mend();
        QueuePage(41, id, FaxTypeGray);
        EXPECT_EQ(ScanStatesUntil(client, Wire(ScanState::JobDone)), (std::vector<int>{3, 5, 6})) << fault.name;
        EXPECT_TRUE(FilesIn(kProcessFolder).empty()) << fault.name;
        m_machine->Print(id, "key", "doc");
        EXPECT_EQ(PrintStatesUntilOutcome(client), (std::vector<int>{1, 2})) << fault.name;
        // The pages now wait for the printer, whose dialog never opens here.
        EXPECT_EQ(FilesIn(kPrintFolder).size(), 10u) << fault.name;
        for (const std::string& name : FilesIn(kPrintFolder))
            fs::remove(name);
    }
}

} // namespace

// Runs the PrivateMount tests again in a private mount namespace, where they may
// mount over the work folders without touching anyone else's.
TEST(DiskFaults, RunInAPrivateMountNamespace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a private mount namespace";
    TempDir dir;
    const std::string self = fs::read_symlink("/proc/self/exe");
    ChildProcess child;
    ASSERT_TRUE(child.Start("/usr/bin/unshare", "unshare",
                            {"--mount", "--propagation", "private", self, "--gtest_filter=PrivateMount.*"},
                            {std::string(kPrivateMountVariable) + "=1"}, dir.File("output.txt")));
    ASSERT_TRUE(child.Wait(180000)) << ReadFileText(dir.File("output.txt"));
    const std::string output = ReadFileText(dir.File("output.txt"));
    EXPECT_TRUE(child.Exited() && child.ExitCode() == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}
