#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "childprocess.h"
#include "eventloopside.h"
#include "logcapture.h"
#include "zemkologger.h"
#include "ipcserver.h"
#include "plugintestclient.h"
#include "recordinghost.h"
#include "recordio.h"
#include "tempdir.h"

namespace {

// A server on the application's event loop, as in the agent.
std::unique_ptr<CIpcServer> StartedServer(IJobCommands* commands, const std::string& path)
{
    return OnAppThread<std::unique_ptr<CIpcServer>>([&] {
        auto server = std::make_unique<CIpcServer>(commands, path);
        server->Start();
        return server;
    });
}

void DestroyServer(std::unique_ptr<CIpcServer>& server)
{
    OnAppThread([&] { server.reset(); });
}

// A real server on a scratch socket with a recording host. The server is used on its
// own thread only, as in the agent; the host's actions already run there.
class IpcServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Other users must be able to reach the folder for the foreign-user tests.
        chmod(m_dir.Path().c_str(), 0711);
        m_server = StartedServer(&m_host, SocketPath());
    }

    void TearDown() override { DestroyServer(m_server); }

    bool IsOpen(int connection)
    {
        return OnAppThread<bool>([&] { return m_server->IsOpenedConnection(connection); });
    }

    void SendState(int connection, int state)
    {
        OnAppThread([&] { m_server->SendStateToClient(connection, StateRecord(state)); });
    }

    std::string SocketPath() const { return m_dir.File("zemko.sock"); }

    void Connect(PluginTestClient& client) { ASSERT_TRUE(client.Connect(SocketPath())); }

    // The server's id of this client's connection, learnt from a select request.
    int ConnectionOf(PluginTestClient& client)
    {
        const size_t before = m_host.Calls().size();
        EXPECT_TRUE(client.Send(MakeRequest(Wire(Command::SelectScanner))));
        EXPECT_TRUE(m_host.WaitForCalls(before + 1, 3000));
        return m_host.Calls().back().connection;
    }

    static IpcResponse StateRecord(int state)
    {
        IpcResponse record = InitIpcResponse();
        record.nCmd = Wire(Command::Scan);
        record.nState = state;
        return record;
    }

    TempDir m_dir;
    RecordingHost m_host;
    std::unique_ptr<CIpcServer> m_server;
};

} // namespace

TEST_F(IpcServerTest, EveryRequestCodeReachesTheHostWithItsFields)
{
    struct Case {
        IpcRequest request;
        std::string call;
        bool carriesConnection;
    };
    const std::string longKey(511, 'a');
    const std::string longPrint(2047, 'p');
    const Case cases[] = {
        {MakeScanRequest(7, "key", 9, 1), "DoScan 7 key 9 1", true},
        {MakeScanRequest(8, longKey, 1, 2), "DoScan 8 " + longKey + " 1 2", true},
        {MakeScanRequest(9, "key", 0, 1), "DoScan 9 key 0 1", true},
        {MakeRequest(Wire(Command::SelectScanner)), "SelectScanner", true},
        {MakeRequest(Wire(Command::GetScanner)), "GetSelectedScanner", true},
        {[] { IpcRequest r = MakeRequest(Wire(Command::StopScan)); r.nJobId = 41; return r; }(), "StopScan 41", true},
        {MakePrintRequest("pkey", "doc=1"), "Print pkey doc=1", true},
        {MakePrintRequest(longKey, longPrint), "Print " + longKey + " " + longPrint, true},
        {[] { IpcRequest r = MakeRequest(Wire(Command::SetScanMode)); r.nMessageId = 5; return r; }(), "SetScanMode 5", false},
    };
    PluginTestClient client;
    Connect(client);
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(client.Send(cases[i].request));
        ASSERT_TRUE(m_host.WaitForCalls(i + 1, 3000)) << cases[i].call;
        const RecordingHost::Call call = m_host.Calls()[i];
        EXPECT_EQ(call.text, cases[i].call);
        if (cases[i].carriesConnection) {
            EXPECT_TRUE(IsOpen(call.connection)) << cases[i].call;
        }
    }
}

TEST_F(IpcServerTest, InvalidRequestsPingsAndUnknownCodesReachNothing)
{
    IpcRequest unterminatedScanKey = MakeScanRequest(1, "", 1, 1);
    memset(unterminatedScanKey.szApikey, 'k', sizeof(unterminatedScanKey.szApikey));
    IpcRequest unterminatedPrintKey = MakePrintRequest("", "doc");
    memset(unterminatedPrintKey.szApikey, 'k', sizeof(unterminatedPrintKey.szApikey));
    IpcRequest unterminatedPrintCmd = MakePrintRequest("key", "");
    memset(unterminatedPrintCmd.szPrintCmd, 'p', sizeof(unterminatedPrintCmd.szPrintCmd));
    IpcRequest zeroCodeWithFields = MakeScanRequest(1, "key", 1, 1);
    zeroCodeWithFields.nCmd = 0;

    IpcRequest unknownScanMode = MakeRequest(Wire(Command::SetScanMode));
    unknownScanMode.nMessageId = 2;

    // What a page layer refuses or ignores: the agent drops it too.
    std::vector<IpcRequest> dropped = {
        MakeScanRequest(0, "key", 1, 1),  MakeScanRequest(1, "key", -1, 1), MakeScanRequest(1, "key", 1, 0),
        MakeScanRequest(1, "key", 1, 3),  MakeScanRequest(-1, "key", 1, 1), MakeScanRequest(1, "", 1, 1),
        unterminatedScanKey,              unterminatedPrintKey,             unterminatedPrintCmd,
        zeroCodeWithFields,               unknownScanMode,
    };
    for (int code : std::initializer_list<int>{Wire(Command::Ping), -1, 1, 99, 106, 999, 1001})
        dropped.push_back(MakeRequest(code));

    LogCapture log(LogFailedStep);
    PluginTestClient client;
    Connect(client);
    for (const IpcRequest& request : dropped)
        ASSERT_TRUE(client.Send(request));
    ASSERT_TRUE(client.Send(MakeRequest(Wire(Command::SelectScanner))));
    ASSERT_TRUE(m_host.WaitForCalls(1, 10000));
    SleepMs(200);
    ASSERT_EQ(m_host.Calls().size(), 1u);
    EXPECT_EQ(m_host.Calls()[0].text, "SelectScanner");
    EXPECT_TRUE(client.ReceiveUntilQuiet(400).empty());
    // A fax type the page layers would have let pass without effect is named in the log too.
    for (const char* faxType : {"faxType out of range (0)", "faxType out of range (3)"})
        EXPECT_EQ(log.Count(LogFailedStep, std::string("is ignored: ") + faxType), 1)
            << log.Text();
}

TEST_F(IpcServerTest, QueuedRecordsLeaveInOrderBeforeTheNextRequestIsRead)
{
    PluginTestClient client;
    Connect(client);
    m_host.onSelectScanner = [this](int connection) {
        for (int state = 1; state <= 3; ++state)
            m_server->SendStateToClient(connection, StateRecord(state));
    };
    int waitingWhenRead = -1;
    m_host.onGetSelectedScanner = [&](int) { ioctl(client.Fd(), FIONREAD, &waitingWhenRead); };

    ASSERT_TRUE(client.Send(MakeRequest(Wire(Command::SelectScanner))));
    ASSERT_TRUE(client.Send(MakeRequest(Wire(Command::GetScanner))));
    ASSERT_TRUE(m_host.WaitForCalls(2, 3000));
    EXPECT_EQ(waitingWhenRead, static_cast<int>(3 * sizeof(IpcResponse)));

    const std::vector<IpcResponse> records = client.ReceiveUntilQuiet(400);
    ASSERT_EQ(records.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].nCmd, Wire(Command::Scan));
        EXPECT_EQ(records[i].nState, i + 1);
    }
}

TEST_F(IpcServerTest, AClientThatClosesLeavesTheConnectionsAtOnce)
{
    PluginTestClient client;
    Connect(client);
    const int connection = ConnectionOf(client);
    ASSERT_TRUE(IsOpen(connection));
    client.Close();
    EXPECT_TRUE(WaitUntil([&] { return !IsOpen(connection); }, 1500));
}

TEST_F(IpcServerTest, RecordsForAConnectionThatIsNotOpenAreNotKept)
{
    PluginTestClient client;
    Connect(client);
    const int connection = ConnectionOf(client);
    client.Close();
    ASSERT_TRUE(WaitUntil([&] { return !IsOpen(connection); }, 1500));
    SendState(connection, 5);
    EXPECT_EQ(OnAppThread<size_t>([&] { return m_server->WaitingRecords(connection); }), 0u);
}

TEST_F(IpcServerTest, ARecordSplitAcrossTwoWritesIsCompleted)
{
    PluginTestClient client;
    Connect(client);
    const IpcRequest request = MakeScanRequest(12, "splitkey", 34, 2);
    const char* bytes = reinterpret_cast<const char*>(&request);
    ASSERT_TRUE(client.SendBytes(bytes, 1000));
    SleepMs(150);
    ASSERT_TRUE(client.SendBytes(bytes + 1000, sizeof(request) - 1000));
    ASSERT_TRUE(m_host.WaitForCalls(1, 3000));
    EXPECT_EQ(m_host.Calls()[0].text, "DoScan 12 splitkey 34 2");
}

TEST_F(IpcServerTest, ARecordThatNeverCompletesEndsTheConnection)
{
    PluginTestClient client;
    Connect(client);
    const IpcRequest request = MakeScanRequest(12, "halfkey", 34, 2);
    ASSERT_TRUE(client.SendBytes(&request, 1000));
    EXPECT_TRUE(client.WaitForClose(kRecordCompletionMs + 2000));
    EXPECT_TRUE(m_host.Calls().empty());
}

TEST_F(IpcServerTest, TheSocketFileIsTheOwnersAlone)
{
    struct stat status;
    ASSERT_EQ(stat(SocketPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(IpcServerTest, AnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the client as the user nobody";
    // The client must be reachable by nobody: a copy beside the socket.
    const std::string program = m_dir.File("foreign_client");
    std::filesystem::copy_file(FOREIGN_CLIENT, program);
    chmod(program.c_str(), 0755);
    auto runAsNobody = [&] {
        ChildProcess child;
        EXPECT_TRUE(child.Start("/usr/sbin/runuser", "runuser", {"-u", "nobody", "--", program, SocketPath()}));
        EXPECT_TRUE(child.Wait(10000));
        return child.ExitCode();
    };
    EXPECT_EQ(runAsNobody(), 2) << "the 0600 socket file lets only its owner connect";

    // Even where the file lets others in, their connections are closed unheard.
    chmod(SocketPath().c_str(), 0666);
    EXPECT_EQ(runAsNobody(), 0);
    SleepMs(200);
    EXPECT_TRUE(m_host.Calls().empty());

    PluginTestClient own;
    Connect(own);
    EXPECT_GE(ConnectionOf(own), 0);
}

TEST_F(IpcServerTest, DestructionEndsEveryConnection)
{
    PluginTestClient first;
    PluginTestClient second;
    Connect(first);
    Connect(second);
    ConnectionOf(first);
    ConnectionOf(second);
    const auto started = std::chrono::steady_clock::now();
    DestroyServer(m_server);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_TRUE(first.WaitForClose(1000));
    EXPECT_TRUE(second.WaitForClose(1000));
}

TEST_F(IpcServerTest, ASecondServerTakesOverThePath)
{
    PluginTestClient earlier;
    Connect(earlier);
    ConnectionOf(earlier);

    RecordingHost newerHost;
    std::unique_ptr<CIpcServer> newer = StartedServer(&newerHost, SocketPath());
    PluginTestClient later;
    Connect(later);
    ASSERT_TRUE(later.Send(MakeRequest(Wire(Command::GetScanner))));
    ASSERT_TRUE(newerHost.WaitForCalls(1, 3000));
    EXPECT_EQ(newerHost.Calls()[0].text, "GetSelectedScanner");

    ASSERT_TRUE(earlier.Send(MakeRequest(Wire(Command::GetScanner))));
    ASSERT_TRUE(m_host.WaitForCalls(2, 3000));
    EXPECT_EQ(m_host.Calls()[1].text, "GetSelectedScanner");
    DestroyServer(newer);
}

// A descriptor freed by a closed connection is soon handed to a new one: the new one
// gets a number of its own, and what was meant for the old one never reaches it.
TEST_F(IpcServerTest, ConnectionsAreNamedByNumbersNeverGivenTwice)
{
    PluginTestClient old;
    Connect(old);
    const int oldConnection = ConnectionOf(old);
    old.Close();
    ASSERT_TRUE(WaitUntil([&] { return !IsOpen(oldConnection); }, 1500));

    PluginTestClient reloaded;
    Connect(reloaded);
    const int newConnection = ConnectionOf(reloaded);
    EXPECT_NE(newConnection, oldConnection);
    SendState(oldConnection, 5);
    EXPECT_FALSE(IsOpen(oldConnection));
    EXPECT_TRUE(reloaded.ReceiveUntilQuiet(300).empty());
}

namespace {

size_t EntriesOf(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace

// A flood of connections from one process: beyond 64 open ones each is closed at
// once, the client already at work keeps being served, and afterwards the server's
// threads and descriptors are what they were.
TEST_F(IpcServerTest, AFloodOfConnectionsIsCappedAndLeavesNothingBehind)
{
    m_host.onGetSelectedScanner = [this](int connection) { m_server->SendStateToClient(connection, StateRecord(2)); };
    PluginTestClient worker;
    Connect(worker);
    ConnectionOf(worker);
    const size_t threadsBefore = EntriesOf("/proc/self/task");
    const size_t descriptorsBefore = EntriesOf("/proc/self/fd");

    constexpr int kAttempts = 1100;
    constexpr int kBatch = 100;
    for (int done = 0; done < kAttempts; done += kBatch) {
        // The server must have let the last batch go, or fewer places are free.
        ASSERT_TRUE(WaitUntil([&] { return EntriesOf("/proc/self/fd") == descriptorsBefore; }, 3000))
            << "before " << done;
        std::vector<std::unique_ptr<PluginTestClient>> batch;
        for (int i = 0; i < kBatch; ++i) {
            batch.push_back(std::make_unique<PluginTestClient>());
            ASSERT_TRUE(batch.back()->Connect(SocketPath()));
        }
        int closed = 0;
        for (auto& client : batch)
            closed += client->WaitForClose(20) ? 1 : 0;
        EXPECT_EQ(closed, kBatch - int(CIpcServer::kMaxConnections - 1)) << "after " << done;

        ASSERT_TRUE(worker.Send(MakeRequest(Wire(Command::GetScanner))));
        IpcResponse answer;
        ASSERT_TRUE(worker.Receive(answer, 3000)) << "after " << done;
        EXPECT_EQ(answer.nState, 2);
    }
    EXPECT_TRUE(WaitUntil([&] { return EntriesOf("/proc/self/task") == threadsBefore; }, 3000))
        << EntriesOf("/proc/self/task") << " threads, " << threadsBefore << " before";
    EXPECT_TRUE(WaitUntil([&] { return EntriesOf("/proc/self/fd") == descriptorsBefore; }, 3000))
        << EntriesOf("/proc/self/fd") << " descriptors, " << descriptorsBefore << " before";
}

TEST(IpcServerSocket, AnUnusablePathLeavesTheServerIdle)
{
    RecordingHost host;
    std::unique_ptr<CIpcServer> server = StartedServer(&host, "/nonexistent-folder/zemko.sock");
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/zemko.sock"));
    DestroyServer(server);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RunTestsBesideEventLoop(app);
}
