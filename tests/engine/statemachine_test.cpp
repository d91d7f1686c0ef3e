#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "childprocess.h"
#include "enginetest.h"
#include "plugintestclient.h"
#include "tempdir.h"
#include "zemkologger.h"
#include "zemkostatemachine.h"

namespace {

namespace fs = std::filesystem;

// Raises the log level to trace into a file of its own for one test.
class LogCapture
{
public:
    explicit LogCapture(const std::string& path) : m_path(path)
    {
        ZemkoLogger::SetLogFile(path);
        ZemkoLogger::SetLogLevel(LogTrace);
    }
    ~LogCapture() { ZemkoLogger::SetLogLevel(LogOff); }
    bool Contains(const std::string& text) const { return ReadFileText(m_path).find(text) != std::string::npos; }

private:
    std::string m_path;
};

} // namespace

TEST_F(StateMachineTest, NotificationsBecomeRecordsOfTheirKind)
{
    PluginTestClient client;
    const int id = Connect(client);
    struct Case {
        std::function<void()> notify;
        IpcResponse expected;
        std::wstring description;
    };
    auto record = [](int kind, int state, int info) {
        IpcResponse r = InitIpcResponse();
        r.nCmd = kind;
        r.nState = state;
        r.nInfo = info;
        return r;
    };
    const std::wstring longest(511, L'd');
    const Case cases[] = {
        {[&] { m_machine->OnScanState(id, ScanState::Uploading, 55, L"abc"); }, record(100, 4, 55), L"abc"},
        {[&] { m_machine->OnScanState(id, ScanState::Started, 5, longest); }, record(100, 1, 5), longest},
        {[&] { m_machine->OnScanState(id, ScanState::Started, 5, std::wstring(512, L'd')); }, record(100, 1, 5), L""},
        {[&] { m_machine->OnSelectState(id, L"Сканер X"); }, record(101, 0, 0), L"Сканер X"},
        {[&] { m_machine->OnPrintState(id, PrintState::Refused, L"refused"); }, record(103, -6, 0), L"refused"},
        {[&] { m_machine->OnGetScanMode(id, ScanMode::Remembered); }, record(104, 5, 0), L""},
    };
    for (const Case& c : cases) {
        c.notify();
        IpcResponse got;
        ASSERT_TRUE(client.Receive(got, 3000));
        EXPECT_EQ(got.nCmd, c.expected.nCmd);
        EXPECT_EQ(got.nState, c.expected.nState);
        EXPECT_EQ(got.nInfo, c.expected.nInfo);
        EXPECT_TRUE(DescriptionOf(got) == c.description) << got.nCmd;
    }
    m_machine->GetScanMode(id);
    IpcResponse mode;
    ASSERT_TRUE(client.Receive(mode, 3000));
    EXPECT_EQ(mode.nCmd, Wire(RecordKind::ScanMode));
}

TEST_F(StateMachineTest, WithoutAKnownScannerTheNameIsEmpty)
{
    PluginTestClient client;
    ASSERT_TRUE(client.Connect(m_paths.socket));
    ASSERT_TRUE(client.Send(MakeRequest(Wire(Command::GetScanner))));
    IpcResponse record;
    ASSERT_TRUE(client.Receive(record, 3000));
    EXPECT_EQ(record.nCmd, Wire(Command::GetScanner));
    EXPECT_EQ(record.nState, 0);
    EXPECT_EQ(DescriptionOf(record), L"");
}

TEST_F(StateMachineTest, NotificationsForAClosedConnectionAreSkipped)
{
    LogCapture log(m_dir.File("skip.log"));
    PluginTestClient client;
    const int id = Connect(client);
    client.Close();
    EXPECT_TRUE(WaitUntil([&] {
        m_machine->OnScanState(id, ScanState::Processing, 0, L"");
        return log.Contains("Skip command. Unexisting client");
    }, 3000));
}

TEST_F(StateMachineTest, APageWhoseUploadFailsStillEndsItsJobAndLeavesNoFile)
{
    PluginTestClient client;
    const int id = Connect(client);
    for (FaxType type : {FaxTypeColor, FaxTypeGray}) {
        const std::string file = ScannedPage(type, "page" + std::to_string(Wire(type)));
        m_machine->AddToProcess(Page(5, id, type, file));
        const std::vector<int> states = ScanStatesUntil(client, Wire(ScanState::JobDone));
        EXPECT_EQ(Without(states, Wire(ScanState::UploadFailed)), (std::vector<int>{3, 6})) << type;
        EXPECT_TRUE(client.ReceiveUntilQuiet(500).empty()) << type;
        EXPECT_FALSE(fs::exists(file)) << type;
        EXPECT_TRUE(fs::is_empty(m_machine->Paths().process)) << type;
    }
}

TEST_F(StateMachineTest, AGrayPageThatCannotBeConvertedReportsMinusFive)
{
    PluginTestClient client;
    const int id = Connect(client);
    struct Case {
        std::string stem;
        int resolution;
        bool image;
    };
    for (const Case& c : {Case{"noimage", 300, false}, Case{"nodpi", 0, true}}) {
        const std::string file = c.image ? ScannedPage(FaxTypeGray, c.stem) : ScanFolderFile(c.stem + ".png");
        if (!c.image)
            std::ofstream(file) << "not an image";
        m_machine->AddToProcess(Page(7, id, FaxTypeGray, file, c.resolution));
        EXPECT_EQ(ScanStatesUntil(client, Wire(ScanState::ProcessFailed)), (std::vector<int>{3, -5})) << c.stem;
        EXPECT_TRUE(client.ReceiveUntilQuiet(1500).empty()) << c.stem;
        EXPECT_FALSE(fs::exists(file));
    }
}

// A stop names the job of its own connection only: the same job id on another page
// goes on, and a later stop never revives an earlier stopped job.
TEST_F(StateMachineTest, AStopDropsThePagesOfItsOwnConnectionsJobOnly)
{
    PluginTestClient stopping;
    PluginTestClient other;
    const int stoppingId = Connect(stopping);
    const int otherId = Connect(other);
    stopping.ReceiveUntilQuiet(500);  // the id probe of the second connection
    m_machine->StopScan(stoppingId, 77);
    m_machine->StopScan(stoppingId, 78);
    const std::string kept = ScannedPage(FaxTypeColor, "stopped");
    m_machine->AddToProcess(Page(77, stoppingId, FaxTypeColor, kept));
    const std::string sent = ScannedPage(FaxTypeColor, "sameid");
    m_machine->AddToProcess(Page(77, otherId, FaxTypeColor, sent));
    EXPECT_EQ(Without(ScanStatesUntil(other, Wire(ScanState::JobDone)), Wire(ScanState::UploadFailed)),
              (std::vector<int>{3, 6}));
    EXPECT_FALSE(fs::exists(sent));
    EXPECT_TRUE(stopping.ReceiveUntilQuiet(1500).empty());
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(StateMachineTest, PrintJobsReportToTheirOwnConnections)
{
    PluginTestClient first;
    PluginTestClient second;
    ASSERT_TRUE(first.Connect(m_paths.socket));
    ASSERT_TRUE(second.Connect(m_paths.socket));
    ASSERT_TRUE(first.Send(MakePrintRequest("key1", "doc=1")));
    ASSERT_TRUE(second.Send(MakePrintRequest("key2", "doc=2")));
    for (PluginTestClient* client : {&first, &second}) {
        const std::vector<IpcResponse> records = client->ReceiveUntilQuiet(2000);
        ASSERT_GE(records.size(), 1u);
        ASSERT_LE(records.size(), 2u);
        EXPECT_EQ(records[0].nCmd, Wire(RecordKind::PrintState));
        EXPECT_EQ(records[0].nState, Wire(PrintState::Started));
        if (records.size() == 2) {
            EXPECT_EQ(records[1].nCmd, Wire(RecordKind::PrintState));
            EXPECT_EQ(records[1].nState, Wire(PrintState::Refused));
        }
    }
}

TEST_F(StateMachineTest, DestructionWaitsForIdleLoopsOnlyBriefly)
{
    const auto started = std::chrono::steady_clock::now();
    DestroyMachine();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
}

TEST_F(StateMachineTest, TheEngineAnswersToTheHostInterface)
{
    QObject* object = m_machine.get();
    EXPECT_EQ(qobject_cast<IHost*>(object), static_cast<IHost*>(m_machine.get()));
    for (const std::string& folder : {m_paths.root, m_paths.scan, m_paths.process, m_paths.print})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
}
