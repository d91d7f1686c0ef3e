#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "agentclient.h"
#include "recordio.h"
#include "tempdir.h"
#include "unixsocket.h"

namespace {

// Everything the client reports, in order, as text.
class Recorder : public IAgentClientListener
{
public:
    void OnAgentEvent(const JobEvent& event) override { Add("event " + std::to_string(event.state)); }
    void OnAgentJobLost(Command command) override { Add("lost " + std::to_string(Wire(command))); }
    void OnAgentConnection(bool connected) override { Add(connected ? "connected" : "disconnected"); }

    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_lines.size() >= count; });
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    void Add(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines.push_back(line);
        }
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

int Listen(const std::string& path)
{
    int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    UnixSocketAddress address;
    if (server < 0 || !MakeUnixSocketAddress(path, address) ||
        bind(server, reinterpret_cast<struct sockaddr*>(&address.address), address.length) != 0 ||
        listen(server, 4) != 0)
        return -1;
    return server;
}

int AcceptWithin(int server, int ms)
{
    pollfd wait{server, POLLIN, 0};
    return poll(&wait, 1, ms) == 1 ? accept(server, nullptr, nullptr) : -1;
}

// The client writes after it connects, so a record may not be there yet when accept returns.
RecordIoResult ReceiveWithin(int connection, IpcRequest& request, int ms)
{
    pollfd wait{connection, POLLIN, 0};
    return poll(&wait, 1, ms) == 1 ? ReceiveRecord(connection, request) : RecordIoResult::Nothing;
}

} // namespace

// LoadDesktop's connection: one attempt, answered at once.
TEST(AgentClient, ConnectNowMakesOneAttempt)
{
    TempDir dir;
    Recorder recorder;
    const std::string path = dir.File("socket");
    CAgentClient client(recorder, "/nonexistent/zemko/agentzemko", {path});
    EXPECT_FALSE(client.ConnectNow());
    const int server = Listen(path);
    ASSERT_GE(server, 0);
    EXPECT_TRUE(client.ConnectNow());
    EXPECT_TRUE(client.ConnectNow()) << "connected already";
    const int connection = AcceptWithin(server, 2000);
    EXPECT_GE(connection, 0);
    close(connection);
    close(server);
}

// A scan under way hears from the agent until the connection goes; then it ends
// once for the listener. A selection is not followed up.
TEST(AgentClient, ALostConnectionEndsTheJobUnderWayOnce)
{
    TempDir dir;
    Recorder recorder;
    const std::string path = dir.File("socket");
    const int server = Listen(path);
    ASSERT_GE(server, 0);
    CAgentClient client(recorder, "/nonexistent/zemko/agentzemko", {path});
    client.Send(InitIpcRequest(Command::SelectScanner));
    client.Send(InitIpcRequest(Command::Scan));
    const int connection = AcceptWithin(server, 5000);
    ASSERT_GE(connection, 0);
    IpcRequest request;
    ASSERT_EQ(ReceiveWithin(connection, request, 5000), RecordIoResult::Done);
    EXPECT_EQ(request.nCmd, Wire(Command::SelectScanner));
    ASSERT_EQ(ReceiveWithin(connection, request, 5000), RecordIoResult::Done);
    EXPECT_EQ(request.nCmd, Wire(Command::Scan));
    ASSERT_EQ(SendRecord(connection, JobEvent::Scan(ScanState::Started, kScanStartedInfo).ToWire()),
              RecordIoResult::Done);
    IpcResponse selected = InitIpcResponse();
    selected.nCmd = Wire(RecordKind::SelectedScanner);
    ASSERT_EQ(SendRecord(connection, selected), RecordIoResult::Done);
    ASSERT_TRUE(recorder.WaitFor(2));
    close(connection);
    ASSERT_TRUE(recorder.WaitFor(4));
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"connected", "event 1", "disconnected", "lost 100"}));
    close(server);
}
