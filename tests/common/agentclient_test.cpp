#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <fstream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <algorithm>
#include <sys/stat.h>
#include <thread>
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

    bool WaitForLine(const std::string& line, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, limit, [&] {
            return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
        });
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

int Listen(const std::string& path, int backlog = 4)
{
    int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    UnixSocketAddress address;
    if (server < 0 || !MakeUnixSocketAddress(path, address) ||
        bind(server, reinterpret_cast<struct sockaddr*>(&address.address), address.length) != 0 ||
        listen(server, backlog) != 0)
        return -1;
    return server;
}

int ConnectTo(const std::string& path)
{
    int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    UnixSocketAddress address;
    if (client < 0 || !MakeUnixSocketAddress(path, address) ||
        connect(client, reinterpret_cast<struct sockaddr*>(&address.address), address.length) != 0)
        return -1;
    return client;
}

// A server that never accepts, its queue of 0 already taken by one connection: a
// further connect finds no room.
struct StuckServer {
    int server = -1;
    int queued = -1;

    explicit StuckServer(const std::string& path) : server(Listen(path, 0)), queued(ConnectTo(path)) {}
    ~StuckServer()
    {
        close(queued);
        close(server);
    }
};

// Destroys `client` on a thread of its own; false when that has not ended within
// `limit` (the thread is then left behind).
bool DestroyWithin(std::unique_ptr<CAgentClient> client, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([done, owned = client.release()] {
        delete owned;
        done->set_value();
    }).detach();
    return ended.wait_for(limit) == std::future_status::ready;
}

class ConnectTimeout
{
public:
    explicit ConnectTimeout(const char* ms) { setenv("ZEMKO_CONNECT_TIMEOUT_MS", ms, 1); }
    ~ConnectTimeout() { unsetenv("ZEMKO_CONNECT_TIMEOUT_MS"); }
};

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

// What another user, or a stopped server, can leave at the socket's place: the scan's
// request never goes out there, the page hears of the failure as of any other, and the
// client ends at once.
TEST(AgentClient, APlaceThatIsNoSocketOfOursEndsTheRequestAsNotSent)
{
    TempDir dir;
    const std::string own = dir.File("own");
    const int ownServer = Listen(own);
    ASSERT_GE(ownServer, 0);
    struct Case {
        const char* name;
        std::function<bool(const std::string& path)> plant;
        bool needsRoot;
    };
    std::vector<std::unique_ptr<StuckServer>> stuck;
    const Case cases[] = {
        {"a server that never accepts",
         [&](const std::string& path) {
             stuck.push_back(std::make_unique<StuckServer>(path));
             return stuck.back()->server >= 0 && stuck.back()->queued >= 0;
         },
         false},
        {"a regular file", [](const std::string& path) { return bool(std::ofstream(path) << "x"); }, false},
        {"a link to our own server", [&](const std::string& path) { return symlink(own.c_str(), path.c_str()) == 0; },
         false},
        {"another user's socket",
         [](const std::string& path) { return Listen(path) >= 0 && chown(path.c_str(), 65534, 65534) == 0; }, true},
    };
    const ConnectTimeout shortConnects("200");
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<std::unique_ptr<CAgentClient>> clients;
    std::vector<std::string> names;
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0)
            continue;
        const std::string path = dir.File(std::string("place") + std::to_string(names.size()));
        ASSERT_TRUE(c.plant(path)) << c.name;
        names.push_back(c.name);
        recorders.push_back(std::make_unique<Recorder>());
        clients.push_back(std::make_unique<CAgentClient>(*recorders.back(), "/nonexistent/zemko/agentzemko",
                                                         std::vector<std::string>{path}));
        clients.back()->Send(InitIpcRequest(Command::Scan));
    }
    const auto attempts = std::chrono::seconds(CAgentClient::kAttempts);
    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(recorders[i]->WaitForLine("lost 100", attempts + attempts / 2));
        EXPECT_EQ(recorders[i]->Lines(), std::vector<std::string>{"lost 100"});
        EXPECT_TRUE(DestroyWithin(std::move(clients[i]), std::chrono::milliseconds(1000)));
    }
    const int taken = AcceptWithin(ownServer, 0);
    EXPECT_LT(taken, 0) << "the link was followed";
    close(ownServer);
}

// The client's end does not wait for a connect the server does not take.
TEST(AgentClient, EndsAtOnceWhileAConnectIsNotTaken)
{
    TempDir dir;
    const std::string path = dir.File("socket");
    const StuckServer server(path);
    ASSERT_GE(server.queued, 0);
    Recorder recorder;
    auto client =
        std::make_unique<CAgentClient>(recorder, "/nonexistent/zemko/agentzemko", std::vector<std::string>{path});
    client->Send(InitIpcRequest(Command::Scan));
    // Well inside the first connect, which may wait for kConnectTimeoutMs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(DestroyWithin(std::move(client), std::chrono::seconds(3)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}
