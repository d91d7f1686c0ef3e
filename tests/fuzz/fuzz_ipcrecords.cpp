// Bytes from a plug-in connection through the agent's server into the job engine's calls.
// Each input is one connection: its bytes are cut into requests (a short rest stays an
// incomplete record), sent, and the write side is closed; once the server has closed its
// end, every call it made must come from a whole request with fields inside their bounds.
#include <QCoreApplication>
#include <QThread>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "ipcprotocol.h"
#include "ipcserver.h"
#include "recordinghost.h"
#include "zemkologger.h"

namespace {

// At most this many requests per connection, so that one input never fills the socket buffer.
constexpr size_t kMaxRequests = 16;
// Longest text a recorded call can have: the command, two full fields and separators.
constexpr size_t kMaxCallText = 16 + ZEMKO_APIKEY_SIZE + ZEMKO_PRINTCMD_SIZE;

struct Agent {
    RecordingHost host;
    std::string folder;
    CIpcServer* server = nullptr;
};

// The server runs on an event loop of its own, as on the agent's GUI thread.
void StartOnItsOwnLoop(Agent& agent)
{
    static int argc = 1;
    static char name[] = "fuzz_ipcrecords";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    auto* loop = new QThread;
    loop->start();
    auto* anchor = new QObject;
    anchor->moveToThread(loop);
    QMetaObject::invokeMethod(anchor, [&agent] {
        agent.server = new CIpcServer(&agent.host, agent.folder + "/socket");
        agent.server->Start();
    }, Qt::BlockingQueuedConnection);
}

Agent& TheAgent()
{
    static Agent* agent = [] {
        ZemkoLogger::SetLogLevel(LogOff);
        auto* created = new Agent;
        char folder[] = "/tmp/zemkofuzz.XXXXXX";
        if (!mkdtemp(folder))
            abort();
        created->folder = folder;
        StartOnItsOwnLoop(*created);
        atexit([] {
            unlink((TheAgent().folder + "/socket").c_str());
            rmdir(TheAgent().folder.c_str());
        });
        return created;
    }();
    return *agent;
}

int Connect(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        abort();
    // A server that never closes the connection is a finding of its own; the bound is
    // generous, for a machine under load.
    struct timeval limit = {30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    return fd;
}

// Requests of command 0 reach nothing; they are left out to keep inputs short.
std::vector<uint8_t> Stream(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> stream;
    for (size_t at = 0, sent = 0; at < size && sent < kMaxRequests; at += sizeof(IpcRequest), ++sent) {
        const size_t length = std::min(sizeof(IpcRequest), size - at);
        int32_t command = 0;
        memcpy(&command, data + at, std::min(length, sizeof(command)));
        if (length == sizeof(IpcRequest) && command == 0)
            continue;
        stream.insert(stream.end(), data + at, data + at + length);
    }
    return stream;
}

void SendAndWaitForClose(int fd, const std::vector<uint8_t>& stream)
{
    size_t sent = 0;
    while (sent < stream.size()) {
        const ssize_t n = send(fd, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char ignored[sizeof(IpcResponse)];
    ssize_t n;
    while ((n = recv(fd, ignored, sizeof(ignored), 0)) > 0 || (n < 0 && errno == EINTR)) {
    }
    if (n < 0) {
        fprintf(stderr, "the server kept the connection open: errno %d\n", errno);
        abort();
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Agent& agent = TheAgent();
    agent.host.Clear();
    const std::vector<uint8_t> stream = Stream(data, size);
    SendAndWaitForClose(Connect(agent.folder + "/socket"), stream);

    const std::vector<RecordingHost::Call> calls = agent.host.Calls();
    if (calls.size() > stream.size() / sizeof(IpcRequest))
        abort();
    for (const RecordingHost::Call& call : calls) {
        if (call.text.size() > kMaxCallText)
            abort();
    }
    return 0;
}
