#include "ipcserver.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "recordio.h"
#include "unixsocket.h"
#include "workerthread.h"
#include "zemkologger.h"

namespace {

constexpr int kBacklog = 20;
constexpr std::chrono::milliseconds kPauseAfterFailedAccept(1000);

void Signal(int event)
{
    const uint64_t one = 1;
    if (write(event, &one, sizeof(one)) != sizeof(one))
        zmkLog(1, "eventfd write has failed! errno = %i", errno);
}

void Drain(int event)
{
    uint64_t count = 0;
    if (read(event, &count, sizeof(count)) < 0 && errno != EAGAIN)
        zmkLog(1, "eventfd read has failed! errno = %i", errno);
}

bool Readable(const pollfd& entry)
{
    return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

} // namespace

CIpcServer::CIpcServer(IHost* host, std::string socketPath)
    : m_nSocket(-1),
      m_pHost(host),
      m_bStop(false),
      m_strSocketPath(std::move(socketPath)),
      m_nStopEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_nNextConnection(1),
      m_nSocketHandlers(0)
{
    if (m_nStopEvent < 0)
        zmkLog(1, "eventfd has failed! errno = %i", errno);
}

CIpcServer::~CIpcServer()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_responses.clear();
    }
    m_bStop = true;
    Signal(m_nStopEvent);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    else if (m_nSocket >= 0)
        close(m_nSocket);
    WaitForSocketHandlers();
    close(m_nStopEvent);
}

void CIpcServer::Start()
{
    zmkLog(4, "Start");
    CreateSocket();
}

void CIpcServer::CreateSocket()
{
    zmkLog(4, "CreateSocket");
    m_nSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0) {
        zmkLog(1, "socket has failed!");
        return;
    }
    if (!BindAndListen()) {
        close(m_nSocket);
        m_nSocket = -1;
        return;
    }
    m_acceptThread = std::thread([this] { RunGuarded("ConnectionHandler", [this] { ConnectionHandler(); }); });
}

bool CIpcServer::BindAndListen()
{
    UnixSocketAddress address;
    if (!MakeUnixSocketAddress(m_strSocketPath, address)) {
        zmkLog(1, "bind has failed! errno = %i", ENAMETOOLONG);
        return false;
    }

    unlink(m_strSocketPath.c_str());
    if (bind(m_nSocket, reinterpret_cast<struct sockaddr*>(&address.address), address.length) != 0) {
        zmkLog(1, "bind has failed! errno = %i", errno);
        return false;
    }
    // Requests carry the user's API key and start uploads: the socket is the user's alone.
    if (chmod(m_strSocketPath.c_str(), S_IRUSR | S_IWUSR) != 0)
        zmkLog(1, "chmod of the socket has failed! errno = %i", errno);
    if (listen(m_nSocket, kBacklog) != 0) {
        zmkLog(1, "listen has failed!");
        return false;
    }
    return true;
}

void CIpcServer::ConnectionHandler()
{
    zmkLog(4, "ConnectionHandler");
    while (!m_bStop) {
        pollfd waits[] = {{m_nSocket, POLLIN, 0}, {m_nStopEvent, POLLIN, 0}};
        const int ready = poll(waits, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || Readable(waits[1]))
            break;
        Accept();
    }
    zmkLog(4, "Close main socket");
    close(m_nSocket);
}

void CIpcServer::Accept()
{
    const int client = accept4(m_nSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 1) {
        zmkLog(3, "Nothing!");
        SleepUnlessStopped(m_bStop, kPauseAfterFailedAccept);
        return;
    }
    if (!PeerIsOurUser(client, 2)) {
        close(client);
        return;
    }
    int wake = -1;
    const int connection = RegisterConnection(client, wake);
    if (connection < 0) {
        close(client);
        return;
    }
    zmkLog(3, "New client with %i (socket %i), register... ", connection, client);
    StartSocketHandler(connection, client, wake);
}

void CIpcServer::StartSocketHandler(int connection, int socket, int wake)
{
    try {
        std::thread([this, connection, socket, wake] { SocketHandler(connection, socket, wake); }).detach();
    } catch (const std::system_error& e) {
        zmkLog(1, "Thread for client %i has failed: %s", connection, e.what());
        UnregisterConnection(connection);
    }
}

void CIpcServer::SocketHandler(int connection, int socket, int wake)
{
    zmkLog(4, "%s socket = %i, connection = %i", "SocketHandler", socket, connection);
    RunGuarded("SocketHandler", [&] { ServeConnection(connection, socket, wake); });
    UnregisterConnection(connection);
}

void CIpcServer::ServeConnection(int connection, int socket, int wake)
{
    while (!m_bStop) {
        pollfd waits[] = {{wake, POLLIN, 0}, {socket, POLLIN, 0}, {m_nStopEvent, POLLIN, 0}};
        const int ready = poll(waits, 3, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || Readable(waits[2]))
            return;
        // Queued records go out before the next request is read.
        if (Readable(waits[0])) {
            Drain(wake);
            if (!SendQueued(connection, socket))
                return;
        }
        if (Readable(waits[1]) && !ReceiveAndDispatch(connection, socket))
            return;
    }
}

bool CIpcServer::SendQueued(int connection, int socket)
{
    IpcResponse response = InitIpcResponse();
    while (GetRequestForPlugin(connection, response)) {
        if (SendRecord(socket, response) != RecordIoResult::Done) {
            zmkLog(4, "send has failed errno = %i", errno);
            return false;
        }
        response = InitIpcResponse();
    }
    return true;
}

bool CIpcServer::ReceiveAndDispatch(int connection, int socket)
{
    IpcRequest request;
    const RecordIoResult read = ReceiveRecord(socket, request);
    // A record left incomplete puts the stream out of step for good.
    if (read == RecordIoResult::Closed || read == RecordIoResult::Failed)
        return false;
    if (read == RecordIoResult::Nothing || request.nCmd == 0)
        return true;
    if (request.nCmd <= 999)
        zmkLog(3, "Got cmd %i", request.nCmd);
    Dispatch(connection, request);
    return true;
}

void CIpcServer::Dispatch(int connection, const IpcRequest& request)
{
    switch (request.nCmd) {
    case ZEMKO_CLIENT_CMD_SCAN:
        if (IsValidDataForScan(request))
            m_pHost->DoScan(connection, request.nJobId, request.szApikey, request.nMessageId,
                            static_cast<FaxType>(request.nFaxType));
        break;
    case ZEMKO_CLIENT_CMD_SELECT_SCANNER:
        m_pHost->SelectScanner(connection);
        break;
    case ZEMKO_CLIENT_CMD_GET_SCANNER:
        m_pHost->GetSelectedScanner(connection);
        break;
    case ZEMKO_CLIENT_CMD_STOP_SCAN:
        m_pHost->StopScan(connection, request.nJobId);
        break;
    case ZEMKO_CLIENT_CMD_PRINT:
        // Both texts are handed on as C strings: they must end inside their fields.
        if (IsTerminatedField(request.szApikey) && IsTerminatedField(request.szPrintCmd))
            m_pHost->Print(connection, request.szApikey, request.szPrintCmd);
        break;
    case ZEMKO_CLIENT_CMD_SET_SCAN_MODE:
        m_pHost->SetScanMode(request.nMessageId);
        break;
    default:
        break;
    }
}

bool CIpcServer::IsValidDataForScan(const IpcRequest& request)
{
    return IsTerminatedField(request.szApikey) && request.nMessageId > 0 && request.nJobId > 0 &&
           request.nFaxType > 0;
}

int CIpcServer::RegisterConnection(int socket, int& wake)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_connections.size() >= kMaxConnections) {
        zmkLog(2, "%zu connections are open: socket %i is refused", m_connections.size(), socket);
        return -1;
    }
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        zmkLog(1, "eventfd has failed! errno = %i", errno);
        return -1;
    }
    // Numbers run from 1 and wrap only after two thousand million connections.
    const int connection = m_nNextConnection;
    m_nNextConnection = m_nNextConnection == INT32_MAX ? 1 : m_nNextConnection + 1;
    m_connections[connection] = Connection{socket, wake};
    ++m_nSocketHandlers;
    return connection;
}

void CIpcServer::UnregisterConnection(int connection)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto entry = m_connections.find(connection);
    if (entry != m_connections.end()) {
        close(entry->second.socket);
        close(entry->second.wake);
        m_connections.erase(entry);
    }
    m_responses.erase(connection);
    --m_nSocketHandlers;
    m_socketHandlerEnded.notify_all();
}

void CIpcServer::WaitForSocketHandlers()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_socketHandlerEnded.wait(guard, [this] { return m_nSocketHandlers == 0; });
}

void CIpcServer::SendStateToClient(int connection, const IpcResponse& record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto entry = m_connections.find(connection);
    if (entry == m_connections.end())
        return;
    m_responses[connection].push(record);
    Signal(entry->second.wake);
}

bool CIpcServer::IsOpenedConnection(int connection)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connections.count(connection) != 0;
}

bool CIpcServer::GetRequestForPlugin(int connection, IpcResponse& out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto entry = m_responses.find(connection);
    if (entry == m_responses.end())
        return false;
    out = entry->second.front();
    entry->second.pop();
    if (entry->second.empty())
        m_responses.erase(entry);
    return true;
}
