#include "agentlink.h"

#include <QProcess>
#include <QString>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "proclookup.h"
#include "recordio.h"
#include "unixsocket.h"
#include "zemkologger.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CAgentLink::CAgentLink(IAgentLinkListener& listener, std::string agentPath, std::vector<std::string> socketPaths)
    : m_listener(listener), m_strAgentPath(std::move(agentPath)), m_socketPaths(std::move(socketPaths)),
      m_nSocket(-1), m_nWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_bStop(false), m_bConnectWanted(false),
      m_nFailures(0)
{
    if (m_nWakeFd < 0)
        zmkLog(1, "eventfd has failed err = %d", errno);
    m_thread = std::thread(LinkThunk, this);
}

CAgentLink::~CAgentLink()
{
    m_bStop = true;
    Wake();
    m_thread.join();
    CloseSocket();
    if (m_nWakeFd >= 0)
        close(m_nWakeFd);
}

void CAgentLink::Send(const IpcRequest& request)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(request);
    }
    Wake();
}

void CAgentLink::Connect()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bConnectWanted = true;
    }
    Wake();
}

void CAgentLink::Wake()
{
    uint64_t one = 1;
    if (m_nWakeFd >= 0 && write(m_nWakeFd, &one, sizeof(one)) < 0 && errno != EAGAIN)
        zmkLog(1, "eventfd write has failed err = %d", errno);
}

void CAgentLink::LinkThunk(void* link)
{
    static_cast<CAgentLink*>(link)->Run();
}

void CAgentLink::Run()
{
    while (!m_bStop) {
        bool connectWanted = false;
        TakeWork(m_unsent, connectWanted);
        if (!EnsureConnection(connectWanted || !m_unsent.empty()))
            continue;
        SendAll(m_unsent);
        WaitForWork(-1);
    }
}

void CAgentLink::TakeWork(std::deque<IpcRequest>& requests, bool& connectWanted)
{
    std::lock_guard<std::mutex> guard(m_lock);
    requests.insert(requests.end(), m_queue.begin(), m_queue.end());
    m_queue.clear();
    connectWanted = m_bConnectWanted;
    if (m_nSocket.load() >= 0)
        m_bConnectWanted = false;
}

// True when the loop may go on to send and wait; false after a failed attempt,
// for which it has already waited.
bool CAgentLink::EnsureConnection(bool wanted)
{
    if (m_nSocket.load() >= 0 || !wanted)
        return true;
    if (TryConnectOnce()) {
        m_nFailures = 0;
        std::lock_guard<std::mutex> guard(m_lock);
        m_bConnectWanted = false;
        return true;
    }
    if (++m_nFailures < kAttempts) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kRetryMs);
        while (!m_bStop && Clock::now() < deadline)
            WaitForWork(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()) + 1);
        return false;
    }
    zmkLog(2, "The agent could not be reached after %d attempts", kAttempts);
    m_nFailures = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bConnectWanted = false;
    }
    FailAll(m_unsent);
    return true;
}

void CAgentLink::StartAgentIfMissing(const std::string& agentPath)
{
    if (FindProcIdByName(BaseName(agentPath), false) > 0)
        return;
    zmkLog(3, "Starting %s", agentPath.c_str());
    if (!QProcess::startDetached(QString::fromLocal8Bit(agentPath.c_str()), QStringList()))
        zmkLog(2, "Start of %s has failed", agentPath.c_str());
}

bool CAgentLink::TryConnectOnce()
{
    StartAgentIfMissing(m_strAgentPath);
    for (const std::string& path : m_socketPaths) {
        int socket = ConnectTo(path);
        if (socket < 0)
            continue;
        m_nSocket = socket;
        zmkLog(4, "Connect established on %s", path.c_str());
        m_listener.OnAgentConnection(true);
        return true;
    }
    return false;
}

// A connection to the server on `path` when that server runs as our user; -1 otherwise.
int CAgentLink::ConnectTo(const std::string& path)
{
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        zmkLog(1, "socket has failed err = %d", errno);
        return -1;
    }
    UnixSocketAddress address;
    if (!MakeUnixSocketAddress(path, address) ||
        connect(socket, reinterpret_cast<struct sockaddr*>(&address.address), address.length) != 0) {
        zmkLog(2, "connect to %s has failed err = %d", path.c_str(), errno);
        close(socket);
        return -1;
    }
    // Requests carry the user's key: talk only to a server of our own user. Another
    // user's server on the shared socket sends us on to the next place.
    if (!PeerIsOurUser(socket, 1)) {
        close(socket);
        return -1;
    }
    return socket;
}

void CAgentLink::SendAll(std::deque<IpcRequest>& requests)
{
    while (!requests.empty() && m_nSocket.load() >= 0) {
        IpcRequest request = requests.front();
        requests.pop_front();
        if (SendRecord(m_nSocket.load(), request) != RecordIoResult::Done) {
            zmkLog(2, "send has failed err = %d", errno);
            Disconnect();
            m_listener.OnAgentSendFailed(request.nCmd);
        }
    }
}

void CAgentLink::WaitForWork(int timeoutMs)
{
    struct pollfd fds[2] = {{m_nWakeFd, POLLIN, 0}, {m_nSocket.load(), POLLIN, 0}};
    nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    int n = poll(fds, count, timeoutMs);
    if (n < 0 && errno != EINTR) {
        zmkLog(1, "poll has failed err = %d", errno);
        return;
    }
    if (fds[0].revents & POLLIN) {
        uint64_t value;
        if (read(m_nWakeFd, &value, sizeof(value)) < 0 && errno != EAGAIN)
            zmkLog(1, "eventfd read has failed err = %d", errno);
    }
    if (count == 2 && fds[1].revents)
        DrainSocket();
}

void CAgentLink::DrainSocket()
{
    for (;;) {
        IpcResponse record;
        RecordIoResult result = ReceiveRecord(m_nSocket.load(), record);
        if (result == RecordIoResult::Nothing)
            return;
        if (result != RecordIoResult::Done) {
            zmkLog(3, "The agent has closed the connection");
            Disconnect();
            return;
        }
        if (record.nCmd != 0)
            m_listener.OnAgentRecord(record);
    }
}

void CAgentLink::CloseSocket()
{
    int socket = m_nSocket.exchange(-1);
    if (socket >= 0)
        close(socket);
}

void CAgentLink::Disconnect()
{
    CloseSocket();
    m_listener.OnAgentConnection(false);
}

void CAgentLink::FailAll(std::deque<IpcRequest>& requests)
{
    while (!requests.empty()) {
        int32_t command = requests.front().nCmd;
        requests.pop_front();
        m_listener.OnAgentSendFailed(command);
    }
}
