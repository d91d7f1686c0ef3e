#include "ipcclient.h"

#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "agentpath.h"
#include "npn_gate.h"
#include "proclookup.h"
#include "recordio.h"
#include "unixsocket.h"
#include "workpaths.h"
#include "zemkologger.h"
#include "zemkonotifier.h"
#include "zemkosettings.h"

std::mutex CIpcClient::m_processLock;
std::vector<CIpcClient*> CIpcClient::m_clients;
std::atomic<uint64_t> CIpcClient::m_nNextId{1};

namespace {

constexpr int kRetryMs = 500;
constexpr int kAttempts = 10;
// Only where the browser has no asynchronous call: how often its timer drains the states.
constexpr uint32_t kTimerDeliveryMs = 50;
// Only when no eventfd could be made: how long the thread sleeps before it looks for a request.
constexpr int kUnwakeableWaitMs = 200;

IpcResponse FailureNotice(int32_t kind)
{
    IpcResponse notice = InitIpcResponse();
    notice.nCmd = kind;
    notice.nState = -1;
    return notice;
}

bool EndsScan(int32_t state)
{
    return EndsJob(static_cast<ScanState>(state));
}

bool EndsPrint(int32_t state)
{
    return EndsJob(static_cast<PrintState>(state));
}

} // namespace

CIpcClient::CIpcClient(NPP npp)
    : m_nId(m_nNextId++), m_npp(npp), m_bHasRequest(false), m_request(InitIpcRequest()), m_bStop(false),
      m_nSocket(-1), m_nWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_bDeliveryAsked(false), m_nTimerId(0),
      m_bEnded(false), m_bScanUnderWay(false), m_bPrintUnderWay(false)
{
    zmkLog(4, "CIpcClient");
    if (m_nWakeFd < 0)
        zmkLog(1, "eventfd has failed err = %d", errno);
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        m_clients.push_back(this);
    }
    m_thread = std::thread([this] { ConnectionThread(); });
    StartDelivery();
}

CIpcClient::~CIpcClient()
{
    zmkLog(4, "~CIpcClient");
    End();
}

// Each state is handed over as it arrives where the browser takes asynchronous
// calls; only an older browser without them has its timer look for states.
void CIpcClient::StartDelivery()
{
    if (HostOffersAsyncCall()) {
        zmkLog(4, "States reach the page by asynchronous calls");
        return;
    }
    if (HostOffersTimers())
        m_nTimerId = NPN_ScheduleTimer(m_npp, kTimerDeliveryMs, true, timer_handler_thunk);
    if (m_nTimerId == 0)
        zmkLog(1, "The browser offers neither timers nor asynchronous calls: states cannot be delivered");
}

void CIpcClient::StopDelivery()
{
    if (m_nTimerId)
        NPN_UnscheduleTimer(m_npp, m_nTimerId);
    m_nTimerId = 0;
}

void CIpcClient::End()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    zmkLog(4, "CIpcClient::End");
    {
        // From here no delivery or timer finds this client.
        std::lock_guard<std::mutex> guard(m_processLock);
        m_clients.erase(std::find(m_clients.begin(), m_clients.end(), this));
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStop = true;
    }
    m_stopped.notify_all();
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    StopDelivery();
    NotifierPtr notifiers[3];
    int socket;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        notifiers[0] = std::move(m_pScanNotifier);
        notifiers[1] = std::move(m_pSelectNotifier);
        notifiers[2] = std::move(m_pPrintNotifier);
        m_queue.clear();
        socket = m_nSocket;
        m_nSocket = -1;
    }
    if (socket >= 0)
        close(socket);
    if (m_nWakeFd >= 0)
        close(m_nWakeFd);
    m_nWakeFd = -1;
    m_npp = nullptr;
}

void CIpcClient::DoScan(const ScanRequest& scan, CZemkoNotifier* notifier)
{
    zmkLog(4, "DoScan");
    ReplaceNotifier(m_pScanNotifier, notifier);
    StoreRequest(scan.ToWire());
}

void CIpcClient::SelectScannner(CZemkoNotifier* notifier)
{
    zmkLog(4, "SelectScannner");
    ReplaceNotifier(m_pSelectNotifier, notifier);
    IpcRequest request = InitIpcRequest();
    request.nCmd = ZEMKO_CLIENT_CMD_SELECT_SCANNER;
    StoreRequest(request);
}

void CIpcClient::StopScan(int32_t jobId)
{
    zmkLog(4, "StopScan");
    IpcRequest request = InitIpcRequest();
    request.nCmd = ZEMKO_CLIENT_CMD_STOP_SCAN;
    request.nJobId = jobId;
    StoreRequest(request);
}

void CIpcClient::DoPrint(const PrintRequest& print, CZemkoNotifier* notifier)
{
    zmkLog(4, "DoPrint");
    ReplaceNotifier(m_pPrintNotifier, notifier);
    StoreRequest(print.ToWire());
}

std::wstring CIpcClient::GetSelectedScannner()
{
    zmkLog(4, "GetSelectedScannner");
    return ReadSetting(Setting::SelectedScanner).toString().toStdWString();
}

void CIpcClient::SetScanMode(int32_t mode)
{
    zmkLog(4, "SetScanMode %d", mode);
    WriteScanMode(mode);
}

int32_t CIpcClient::GetScanMode()
{
    zmkLog(4, "GetScanMode");
    return ReadScanMode();
}

int CIpcClient::GetProcIdByName(std::string name)
{
    return FindProcIdByName(name, false);
}

bool CIpcClient::ZemkoDesktopOpened()
{
    zmkLog(4, "ZemkoDesktopOpened");
    return GetProcIdByName(kAgentProgramName) > 0;
}

bool CIpcClient::OpenZemkoDesktop()
{
    zmkLog(4, "OpenZemkoDesktop");
    if (ZemkoDesktopOpened())
        return true;
    if (!QProcess::startDetached(QString::fromLocal8Bit(ZemkoAgentPath()), QStringList()))
        zmkLog(2, "Start of %s has failed", ZemkoAgentPath());
    return ZemkoDesktopOpened();
}

bool CIpcClient::OpenConnection()
{
    zmkLog(4, "OpenConnection");
    std::lock_guard<std::mutex> connecting(m_connectLock);
    if (!ZemkoDesktopOpened()) {
        OpenZemkoDesktop();
        usleep(1000);
    }
    if (Socket() >= 0)
        return true;
    OpenSocket();
    return Socket() >= 0;
}

int CIpcClient::Socket()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nSocket;
}

void CIpcClient::OpenSocket()
{
    zmkLog(4, "OpenSocket");
    int socket = ConnectAgent();
    if (socket < 0)
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nSocket = socket;
    }
    // The connection thread takes the new connection into its wait.
    Wake();
    zmkLog(4, "Connect established");
}

int CIpcClient::ConnectAgent()
{
    const std::vector<std::string> paths = WorkPaths::SocketCandidates();
    for (size_t i = 0; i < paths.size(); ++i) {
        int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket < 0) {
            zmkLog(1, "socket has failed");
            return -1;
        }
        int error = ConnectTo(socket, paths[i]);
        // Requests carry the user's key: talk only to a server of our own user. Another
        // user's server on the shared socket sends us on to the next place.
        if (error == 0 && PeerIsOurUser(socket, 1))
            return socket;
        close(socket);
        if (error == 0)
            continue;
        if (i == 0)
            zmkLog(1, "connect has failed err = %d", error);
        else
            zmkLog(2, "connect to %s has failed err = %d", paths[i].c_str(), error);
    }
    return -1;
}

int CIpcClient::ConnectTo(int socket, const std::string& path)
{
    UnixSocketAddress address;
    if (!MakeUnixSocketAddress(path, address))
        return ENAMETOOLONG;
    if (connect(socket, reinterpret_cast<struct sockaddr*>(&address.address), address.length) != 0 &&
        errno != EINPROGRESS)
        return errno;
    return 0;
}


void CIpcClient::ConnectionThread()
{
    zmkLog(4, "ConnectionThread");
    int failures = 0;
    while (!m_bStop) {
        const int socket = Socket();
        if (socket < 0 && HasRequest()) {
            ConnectForRequest(failures);
            continue;
        }
        if (socket >= 0 && !SendPending(socket)) {
            CloseConnection(socket);
            continue;
        }
        WaitForWork(socket);
    }
    zmkLog(4, "Leave connection thread");
}

// One attempt; after ten failures in a row the request is dropped and the page
// told.
void CIpcClient::ConnectForRequest(int& failures)
{
    if (OpenConnection()) {
        failures = 0;
        return;
    }
    if (++failures < kAttempts) {
        Pause(kRetryMs);
        return;
    }
    failures = 0;
    MarkUnderWay(DropRequest());
    FailJobsUnderWay();
}

// False when the connection is lost: the request's kind then counts as under way,
// so that it ends for the page with one -1.
bool CIpcClient::SendPending(int socket)
{
    IpcRequest request;
    if (!TakeRequest(request))
        return true;
    MarkUnderWay(request.nCmd);
    zmkLog(4, "send...");
    if (SendRecord(socket, request) == RecordIoResult::Done)
        return true;
    zmkLog(4, "send has failed");
    return false;
}

void CIpcClient::WaitForWork(int socket)
{
    pollfd waits[] = {{m_nWakeFd, POLLIN, 0}, {socket, POLLIN, 0}};
    const nfds_t count = socket >= 0 ? 2 : 1;
    if (poll(waits, count, m_nWakeFd < 0 ? kUnwakeableWaitMs : -1) < 0) {
        if (errno != EINTR) {
            zmkLog(1, "poll has failed err = %d", errno);
            Pause(kRetryMs);
        }
        return;
    }
    if (waits[0].revents & POLLIN)
        DrainWake();
    if (count == 2 && waits[1].revents)
        ReceiveAll(socket);
}

void CIpcClient::ReceiveAll(int socket)
{
    for (;;) {
        IpcResponse record;
        const RecordIoResult result = ReceiveRecord(socket, record);
        if (result == RecordIoResult::Nothing)
            return;
        if (result != RecordIoResult::Done) {
            zmkLog(2, "The agent has closed the connection");
            CloseConnection(socket);
            return;
        }
        QueueRecord(record);
    }
}

void CIpcClient::CloseConnection(int socket)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nSocket = -1;
    }
    close(socket);
    zmkLog(4, "leave socket loop");
    FailJobsUnderWay();
}

void CIpcClient::Wake()
{
    const uint64_t one = 1;
    if (m_nWakeFd >= 0 && write(m_nWakeFd, &one, sizeof(one)) < 0 && errno != EAGAIN)
        zmkLog(1, "eventfd write has failed err = %d", errno);
}

void CIpcClient::DrainWake()
{
    uint64_t count = 0;
    if (read(m_nWakeFd, &count, sizeof(count)) < 0 && errno != EAGAIN)
        zmkLog(1, "eventfd read has failed err = %d", errno);
}

void CIpcClient::QueueRecord(const IpcResponse& record)
{
    switch (record.nCmd) {
    case ZEMKO_CLIENT_CMD_SCAN:
    case ZEMKO_CLIENT_CMD_SELECT_SCANNER:
    case ZEMKO_SERVER_STATE_PRINT: {
        zmkLog(4, "add to message queeue %i %i", record.nState, record.nInfo);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back(record);
            if (record.nCmd == ZEMKO_CLIENT_CMD_SCAN && EndsScan(record.nState))
                m_bScanUnderWay = false;
            if (record.nCmd == ZEMKO_SERVER_STATE_PRINT && EndsPrint(record.nState))
                m_bPrintUnderWay = false;
        }
        RequestDelivery();
        break;
    }
    case ZEMKO_CLIENT_CMD_GET_SCANNER:
        zmkLog(4, "ZEMKO_CLIENT_CMD_GET_SCANNER");
        break;
    default:
        break;
    }
}

bool CIpcClient::HasRequest()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bHasRequest;
}

bool CIpcClient::TakeRequest(IpcRequest& request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bHasRequest)
        return false;
    zmkLog(3, "Has Request, try to send");
    m_bHasRequest = false;
    request = m_request;
    return true;
}

void CIpcClient::StoreRequest(const IpcRequest& request)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_request = request;
        m_bHasRequest = true;
    }
    Wake();
}

int32_t CIpcClient::DropRequest()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bHasRequest)
        return 0;
    m_bHasRequest = false;
    return m_request.nCmd;
}

bool CIpcClient::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStop.load(); });
}

// Scans and prints wait for their last state; selections and stops are not
// followed up.
void CIpcClient::MarkUnderWay(int32_t command)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (command == ZEMKO_CLIENT_CMD_SCAN)
        m_bScanUnderWay = true;
    else if (command == ZEMKO_CLIENT_CMD_PRINT)
        m_bPrintUnderWay = true;
}

// The connection is gone or could not be made: every scan or print under way
// ends for the page with one -1, queued behind the states that came before.
void CIpcClient::FailJobsUnderWay()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bScanUnderWay)
            m_queue.push_back(FailureNotice(ZEMKO_CLIENT_CMD_SCAN));
        if (m_bPrintUnderWay)
            m_queue.push_back(FailureNotice(ZEMKO_SERVER_STATE_PRINT));
        m_bScanUnderWay = false;
        m_bPrintUnderWay = false;
    }
    RequestDelivery();
}

// Connection thread: one asynchronous call at a time drains the queue; a state
// queued while it runs is taken by the same call. The instance lives while this
// thread runs, so m_npp is valid here.
void CIpcClient::RequestDelivery()
{
    if (!HostOffersAsyncCall())
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bDeliveryAsked || m_queue.empty())
            return;
        m_bDeliveryAsked = true;
    }
    NPN_PluginThreadAsyncCall(m_npp, RunCallback, reinterpret_cast<void*>(static_cast<uintptr_t>(m_nId)));
}

void CIpcClient::RunCallback(void* clientId)
{
    timer_handler(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(clientId)));
}

void CIpcClient::timer_handler_thunk(NPP npp, uint32_t)
{
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        for (CIpcClient* client : m_clients) {
            if (client->m_npp == npp)
                id = client->m_nId;
        }
    }
    timer_handler(id);
}

// Delivers the client's records one at a time and looks the client up again
// before each: a page callback may end the instance that it belongs to.
void CIpcClient::timer_handler(uint64_t clientId)
{
    for (;;) {
        IpcResponse record;
        NotifierPtr notifier;
        {
            std::lock_guard<std::mutex> guard(m_processLock);
            auto found = std::find_if(m_clients.begin(), m_clients.end(),
                                      [clientId](CIpcClient* client) { return client->m_nId == clientId; });
            if (found == m_clients.end() || !(*found)->TakeDelivery(record, notifier))
                return;
        }
        if (notifier)
            Dispatch(notifier, record);
    }
}

// The oldest queued record with the callback of its kind (null when the page
// gave none: the record is dropped). An empty queue ends the asked delivery.
bool CIpcClient::TakeDelivery(IpcResponse& record, NotifierPtr& notifier)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue.empty()) {
        m_bDeliveryAsked = false;
        return false;
    }
    record = m_queue.front();
    m_queue.pop_front();
    if (record.nCmd == ZEMKO_CLIENT_CMD_SCAN)
        notifier = m_pScanNotifier;
    else if (record.nCmd == ZEMKO_CLIENT_CMD_SELECT_SCANNER)
        notifier = m_pSelectNotifier;
    else if (record.nCmd == ZEMKO_SERVER_STATE_PRINT)
        notifier = m_pPrintNotifier;
    return true;
}

void CIpcClient::Dispatch(const NotifierPtr& notifier, const IpcResponse& record)
{
    // Descriptions from the wire may lack their terminating zero.
    std::wstring description(record.szDescription, wcsnlen(record.szDescription, ZEMKO_DESCRIPTION_SIZE));
    if (record.nCmd == ZEMKO_CLIENT_CMD_SCAN)
        notifier->OnScanState(record.nState, record.nInfo, description.c_str());
    else if (record.nCmd == ZEMKO_CLIENT_CMD_SELECT_SCANNER)
        notifier->OnSelectState(description);
    else
        notifier->OnPrintState(record.nState, description.c_str());
}

void CIpcClient::ReplaceNotifier(NotifierPtr& slot, CZemkoNotifier* notifier)
{
    NotifierPtr replaced;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        replaced = std::move(slot);
        slot.reset(notifier);
    }
}
