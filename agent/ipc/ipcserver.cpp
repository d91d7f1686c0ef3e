#include "ipcserver.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

#include "recordio.h"
#include "unixsocket.h"
#include "workerthread.h"
#include "zemkologger.h"

namespace {

constexpr int kBacklog = 20;
constexpr std::chrono::milliseconds kPauseAfterSend(5);
constexpr std::chrono::milliseconds kPauseAfterEmptyRead(300);
constexpr std::chrono::milliseconds kPauseAfterFailedAccept(1000);
// How long accept waits before the stop flag is looked at again.
constexpr int kAcceptWaitMs = 200;

bool HasPendingError(int socket)
{
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return true;
    return error != 0;
}

} // namespace

CIpcServer::CIpcServer(IHost* host, std::string socketPath)
    : m_nSocket(-1), m_pHost(host), m_bStop(false), m_strSocketPath(std::move(socketPath)), m_nSocketHandlers(0)
{
}

CIpcServer::~CIpcServer()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_responses.clear();
    }
    m_bStop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    else if (m_nSocket >= 0)
        close(m_nSocket);
    WaitForSocketHandlers();
    std::lock_guard<std::mutex> guard(m_lock);
    m_connections.clear();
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
        struct pollfd listening = {m_nSocket, POLLIN, 0};
        const int ready = poll(&listening, 1, kAcceptWaitMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const int client = ready > 0 ? accept4(m_nSocket, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (client < 1) {
            zmkLog(3, "Nothing!");
            SleepUnlessStopped(m_bStop, kPauseAfterFailedAccept);
            continue;
        }
        if (!PeerIsOurUser(client, 2)) {
            close(client);
            continue;
        }
        zmkLog(3, "New client with %i, register... ", client);
        StartSocketHandler(client);
    }
    zmkLog(4, "Close main socket");
    close(m_nSocket);
}

void CIpcServer::StartSocketHandler(int socket)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_nSocketHandlers;
    }
    try {
        std::thread([this, socket] { SocketHandler(socket); }).detach();
    } catch (const std::system_error& e) {
        zmkLog(1, "Thread for client %i has failed: %s", socket, e.what());
        UnregisterConnection(socket);
    }
}

void CIpcServer::SocketHandler(int socket)
{
    zmkLog(4, "%s socket = %i", "SocketHandler", socket);
    RegisterConnection(socket);
    RunGuarded("SocketHandler", [this, socket] { ServeConnection(socket); });
    UnregisterConnection(socket);
}

void CIpcServer::ServeConnection(int socket)
{
    while (!m_bStop && !HasPendingError(socket)) {
        IpcResponse response = InitIpcResponse();
        if (GetRequestForPlugin(socket, response)) {
            if (SendRecord(socket, response) != RecordIoResult::Done) {
                zmkLog(4, "send has failed errno = %i", errno);
                return;
            }
            std::this_thread::sleep_for(kPauseAfterSend);
            continue;
        }
        IpcRequest request;
        const RecordIoResult read = ReceiveRecord(socket, request);
        // A record left incomplete puts the stream out of step for good.
        if (read == RecordIoResult::Closed || read == RecordIoResult::Failed)
            return;
        if (read == RecordIoResult::Nothing || request.nCmd == 0) {
            SleepUnlessStopped(m_bStop, kPauseAfterEmptyRead);
            continue;
        }
        if (request.nCmd <= 999)
            zmkLog(3, "Got cmd %i", request.nCmd);
        Dispatch(socket, request);
    }
}

void CIpcServer::Dispatch(int socket, const IpcRequest& request)
{
    switch (request.nCmd) {
    case ZEMKO_CLIENT_CMD_SCAN:
        if (IsValidDataForScan(request))
            m_pHost->DoScan(socket, request.nJobId, request.szApikey, request.nMessageId,
                            static_cast<FaxType>(request.nFaxType));
        break;
    case ZEMKO_CLIENT_CMD_SELECT_SCANNER:
        m_pHost->SelectScanner(socket);
        break;
    case ZEMKO_CLIENT_CMD_GET_SCANNER:
        m_pHost->GetSelectedScanner(socket);
        break;
    case ZEMKO_CLIENT_CMD_STOP_SCAN:
        m_pHost->StopScan(request.nJobId);
        break;
    case ZEMKO_CLIENT_CMD_PRINT:
        // Both texts are handed on as C strings: they must end inside their fields.
        if (IsTerminatedField(request.szApikey) && IsTerminatedField(request.szPrintCmd))
            m_pHost->Print(socket, request.szApikey, request.szPrintCmd);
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

void CIpcServer::RegisterConnection(int socket)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_connections.insert(socket);
}

void CIpcServer::UnregisterConnection(int socket)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_connections.erase(socket);
    m_responses.erase(socket);
    // The number leaves the set before it can be handed out again, so no record meant
    // for this connection can be queued for a later one.
    close(socket);
    --m_nSocketHandlers;
    m_socketHandlerEnded.notify_all();
}

void CIpcServer::WaitForSocketHandlers()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_socketHandlerEnded.wait(guard, [this] { return m_nSocketHandlers == 0; });
}

void CIpcServer::SendStateToClient(int socket, const IpcResponse& record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_connections.count(socket) != 0)
        m_responses[socket].push(record);
}

bool CIpcServer::IsOpenedConnection(int socket)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connections.count(socket) != 0;
}

bool CIpcServer::GetRequestForPlugin(int socket, IpcResponse& out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto entry = m_responses.find(socket);
    if (entry == m_responses.end())
        return false;
    out = entry->second.front();
    entry->second.pop();
    if (entry->second.empty())
        m_responses.erase(entry);
    return true;
}
