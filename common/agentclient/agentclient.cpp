#include "agentclient.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "detachedstart.h"
#include "proclookup.h"
#include "recordio.h"
#include "unixsocket.h"
#include "zemkologger.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long ConnectNow waits for its attempt; an attempt takes milliseconds.
constexpr auto kConnectNowWait = std::chrono::seconds(5);

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CAgentClient::CAgentClient(IAgentClientListener& listener, std::string agentPath,
                           std::vector<std::string> socketPaths)
    : m_listener(listener), m_strAgentPath(std::move(agentPath)), m_socketPaths(std::move(socketPaths)),
      m_nSocket(-1), m_nWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_bStop(false), m_bConnectWanted(false),
      m_bConnectOnce(false), m_nOnceAttempts(0), m_nFailures(0), m_bScanUnderWay(false), m_bPrintUnderWay(false)
{
    if (m_nWakeFd < 0)
        zmkLog(LogError, "eventfd has failed err = %d", errno);
    m_thread = std::thread([this] { Run(); });
}

CAgentClient::~CAgentClient()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStop = true;
    }
    m_attempted.notify_all();
    Wake();
    m_thread.join();
    CloseSocket();
    if (m_nWakeFd >= 0)
        close(m_nWakeFd);
}

void CAgentClient::Send(const IpcRequest& request)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(request);
    }
    Wake();
}

void CAgentClient::Connect()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bConnectWanted = true;
    }
    Wake();
}

bool CAgentClient::ConnectNow()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_nSocket.load() >= 0)
        return true;
    const uint64_t target = m_nOnceAttempts + 1;
    m_bConnectOnce = true;
    Wake();
    m_attempted.wait_for(lock, kConnectNowWait, [&] { return m_nOnceAttempts >= target || m_bStop; });
    return m_nSocket.load() >= 0;
}

void CAgentClient::Wake()
{
    uint64_t one = 1;
    if (m_nWakeFd >= 0 && write(m_nWakeFd, &one, sizeof(one)) < 0 && errno != EAGAIN)
        zmkLog(LogError, "eventfd write has failed err = %d", errno);
}

void CAgentClient::Run()
{
    while (!m_bStop) {
        const Work work = TakeWork();
        if (work.connectOnce)
            AttemptOnce();
        if (!EnsureConnection(work.connect || !m_unsent.empty()))
            continue;
        SendAll();
        WaitForWork(-1);
    }
}

CAgentClient::Work CAgentClient::TakeWork()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_unsent.insert(m_unsent.end(), m_queue.begin(), m_queue.end());
    m_queue.clear();
    Work work;
    work.connect = m_bConnectWanted;
    work.connectOnce = m_bConnectOnce;
    m_bConnectOnce = false;
    if (m_nSocket.load() >= 0)
        m_bConnectWanted = false;
    return work;
}

void CAgentClient::AttemptOnce()
{
    if (m_nSocket.load() < 0 && TryConnectOnce())
        m_nFailures = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_nOnceAttempts;
    }
    m_attempted.notify_all();
}

// True when the loop may go on to send and wait; false after a failed attempt,
// for which it has already waited.
bool CAgentClient::EnsureConnection(bool wanted)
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
    zmkLog(LogFailedStep, "The agent could not be reached after %d attempts", kAttempts);
    m_nFailures = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bConnectWanted = false;
    }
    FailAll();
    return true;
}

void CAgentClient::StartAgentIfMissing(const std::string& agentPath)
{
    // One start at a time in this process: a start returns once the agent runs under
    // its name, so the clients of a page's elements that connect together start it once,
    // and a start that has just failed is not forked again for each of them.
    static std::mutex starting;
    static Clock::time_point lastStart = Clock::now() - std::chrono::milliseconds(kRetryMs);
    std::lock_guard<std::mutex> guard(starting);
    if (Clock::now() - lastStart < std::chrono::milliseconds(kRetryMs) ||
        FindProcIdByName(BaseName(agentPath), false) > 0)
        return;
    lastStart = Clock::now();
    zmkLog(LogEvent, "Starting %s", agentPath.c_str());
    if (!StartDetached(agentPath))
        zmkLog(LogFailedStep, "Start of %s has failed err = %d", agentPath.c_str(), errno);
}

bool CAgentClient::TryConnectOnce()
{
    StartAgentIfMissing(m_strAgentPath);
    for (size_t i = 0; i < m_socketPaths.size(); ++i) {
        int socket = ConnectTo(m_socketPaths[i], i == 0);
        if (socket < 0)
            continue;
        m_nSocket = socket;
        zmkLog(LogTrace, "Connect established on %s", m_socketPaths[i].c_str());
        m_listener.OnAgentConnection(true);
        return true;
    }
    return false;
}

// A connection to the server on `path` when that server runs as our user; -1
// otherwise. The shared socket's failure is the one that matters most.
int CAgentClient::ConnectTo(const std::string& path, bool first)
{
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        zmkLog(LogError, "socket has failed err = %d", errno);
        return -1;
    }
    UnixSocketAddress address;
    if (!MakeUnixSocketAddress(path, address) ||
        connect(socket, reinterpret_cast<struct sockaddr*>(&address.address), address.length) != 0) {
        if (first)
            zmkLog(LogError, "connect has failed err = %d", errno);
        else
            zmkLog(LogFailedStep, "connect to %s has failed err = %d", path.c_str(), errno);
        close(socket);
        return -1;
    }
    // Requests carry the user's key: talk only to a server of our own user. Another
    // user's server on the shared socket sends us on to the next place.
    if (!PeerIsOurUser(socket, LogError)) {
        close(socket);
        return -1;
    }
    return socket;
}

// A scan or print counts as under way from its send on, so that a failed write
// ends it once, with the connection.
void CAgentClient::SendAll()
{
    while (!m_unsent.empty() && m_nSocket.load() >= 0) {
        IpcRequest request = m_unsent.front();
        m_unsent.pop_front();
        if (request.nCmd == Wire(Command::Scan))
            m_bScanUnderWay = true;
        else if (request.nCmd == Wire(Command::Print))
            m_bPrintUnderWay = true;
        if (SendRecord(m_nSocket.load(), request) != RecordIoResult::Done) {
            zmkLog(LogFailedStep, "send has failed err = %d", errno);
            Disconnect();
        }
    }
}

void CAgentClient::WaitForWork(int timeoutMs)
{
    struct pollfd fds[2] = {{m_nWakeFd, POLLIN, 0}, {m_nSocket.load(), POLLIN, 0}};
    nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    int n = poll(fds, count, timeoutMs);
    if (n < 0 && errno != EINTR) {
        zmkLog(LogError, "poll has failed err = %d", errno);
        return;
    }
    if (fds[0].revents & POLLIN) {
        uint64_t value;
        if (read(m_nWakeFd, &value, sizeof(value)) < 0 && errno != EAGAIN)
            zmkLog(LogError, "eventfd read has failed err = %d", errno);
    }
    if (count == 2 && fds[1].revents)
        DrainSocket();
}

void CAgentClient::DrainSocket()
{
    for (;;) {
        IpcResponse record;
        RecordIoResult result = ReceiveRecord(m_nSocket.load(), record);
        if (result == RecordIoResult::Nothing)
            return;
        if (result != RecordIoResult::Done) {
            zmkLog(LogFailedStep, "The agent has closed the connection");
            Disconnect();
            return;
        }
        if (record.nCmd == 0)
            continue;
        const JobEvent event = JobEvent::FromWire(record);
        if (event.kind == RecordKind::ScanState && event.EndsJob())
            m_bScanUnderWay = false;
        else if (event.kind == RecordKind::PrintState && event.EndsJob())
            m_bPrintUnderWay = false;
        if (event.ReachesPage())
            m_listener.OnAgentEvent(event);
        else if (event.kind == RecordKind::SelectedScanner)
            zmkLog(LogTrace, "Wire(Command::GetScanner)");
    }
}

void CAgentClient::CloseSocket()
{
    int socket = m_nSocket.exchange(-1);
    if (socket >= 0)
        close(socket);
}

void CAgentClient::Disconnect()
{
    CloseSocket();
    m_listener.OnAgentConnection(false);
    LoseJobsUnderWay();
}

void CAgentClient::LoseJobsUnderWay()
{
    if (m_bScanUnderWay)
        m_listener.OnAgentJobLost(Command::Scan);
    if (m_bPrintUnderWay)
        m_listener.OnAgentJobLost(Command::Print);
    m_bScanUnderWay = false;
    m_bPrintUnderWay = false;
}

void CAgentClient::FailAll()
{
    while (!m_unsent.empty()) {
        const Command command = static_cast<Command>(m_unsent.front().nCmd);
        m_unsent.pop_front();
        if (command == Command::Scan || command == Command::Print)
            m_listener.OnAgentJobLost(command);
    }
}
