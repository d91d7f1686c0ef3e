#include "ipcclient.h"

#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "agentpath.h"
#include "deliveryticker.h"
#include "jobidsource.h"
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

constexpr int kIdlePassMs = 200;
constexpr int kSendPassMs = 1000;
constexpr int kRetryMs = 500;
constexpr int kAttempts = 10;
constexpr uint32_t kDeliveryMs = 1000;

} // namespace

CIpcClient::CIpcClient(NPP npp)
    : m_nId(m_nNextId++), m_npp(npp), m_bHasRequest(false), m_request(InitIpcRequest()), m_bStop(false),
      m_nSocket(0), m_nTimerId(0), m_bTicking(false), m_bEnded(false), m_clientData(InitIpcResponse()),
      m_bNoticePending(false)
{
    zmkLog(4, "CIpcClient");
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        m_clients.push_back(this);
    }
    m_sendThread = std::thread([this] { SendThread(); });
    StartDelivery();
}

CIpcClient::~CIpcClient()
{
    zmkLog(4, "~CIpcClient");
    End();
}

void CIpcClient::StartDelivery()
{
    if (HostOffersTimers())
        m_nTimerId = NPN_ScheduleTimer(m_npp, kDeliveryMs, true, timer_handler_thunk);
    m_bTicking = m_nTimerId == 0 && HostOffersAsyncCall();
    if (m_bTicking)
        CDeliveryTicker::Acquire(RequestDelivery);
    else if (m_nTimerId == 0)
        zmkLog(1, "The browser offers neither timers nor asynchronous calls: states cannot be delivered");
}

void CIpcClient::StopDelivery()
{
    if (m_nTimerId)
        NPN_UnscheduleTimer(m_npp, m_nTimerId);
    m_nTimerId = 0;
    if (m_bTicking)
        CDeliveryTicker::Release();
    m_bTicking = false;
}

void CIpcClient::End()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    zmkLog(4, "CIpcClient::End");
    {
        // From here no delivery, timer or failure notice finds this client.
        std::lock_guard<std::mutex> guard(m_processLock);
        m_clients.erase(std::find(m_clients.begin(), m_clients.end(), this));
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_sendThread.joinable())
        m_sendThread.join();
    {
        std::lock_guard<std::mutex> connecting(m_connectLock);
        if (m_socketThread.joinable())
            m_socketThread.join();
    }
    StopDelivery();
    NotifierPtr notifiers[3];
    {
        std::lock_guard<std::mutex> guard(m_lock);
        notifiers[0] = std::move(m_pScanNotifier);
        notifiers[1] = std::move(m_pSelectNotifier);
        notifiers[2] = std::move(m_pPrintNotifier);
        m_queue.clear();
        m_bNoticePending = false;
    }
    m_npp = nullptr;
}

void CIpcClient::DoScan(int32_t jobId, const std::string& apiKey, int32_t messageId, FaxType faxType,
                        CZemkoNotifier* notifier)
{
    zmkLog(4, "DoScan");
    ReplaceNotifier(m_pScanNotifier, notifier);
    IpcRequest request = InitIpcRequest();
    request.nCmd = ZEMKO_CLIENT_CMD_SCAN;
    request.nJobId = jobId;
    FillNarrowField(request.szApikey, apiKey);
    request.nFaxType = static_cast<int32_t>(faxType);
    request.nMessageId = messageId;
    StoreRequest(request);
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

void CIpcClient::DoPrint(const std::string& apiKey, const std::string& printCmd, CZemkoNotifier* notifier)
{
    zmkLog(4, "DoPrint");
    ReplaceNotifier(m_pPrintNotifier, notifier);
    IpcRequest request = InitIpcRequest();
    request.nCmd = ZEMKO_CLIENT_CMD_PRINT;
    FillNarrowField(request.szApikey, apiKey);
    FillNarrowField(request.szPrintCmd, printCmd);
    StoreRequest(request);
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

int32_t CIpcClient::GenerateJobId()
{
    zmkLog(4, "GenerateJobId");
    return CJobIdSource::Next();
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
    if (Socket() != 0)
        return true;
    OpenSocket();
    return Socket() != 0;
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
    // The previous connection thread has ended (it clears m_nSocket last).
    if (m_socketThread.joinable())
        m_socketThread.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nSocket = socket;
    }
    m_socketThread = std::thread([this, socket] { SocketHandler(socket); });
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


void CIpcClient::SendThread()
{
    zmkLog(4, "SendThread");
    int failures = 0;
    while (!m_bStop) {
        bool pending;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            pending = m_bHasRequest && m_nSocket == 0;
        }
        if (!pending) {
            Pause(kSendPassMs);
            continue;
        }
        if (OpenConnection()) {
            failures = 0;
            Pause(kSendPassMs);
            continue;
        }
        if (++failures < kAttempts) {
            Pause(kRetryMs);
            continue;
        }
        // The page waits for an answer: tell it that the request could not go out.
        int32_t command = DropRequest();
        if (command != 0)
            OnSendFailed(command);
        failures = 0;
        Pause(kSendPassMs);
    }
    zmkLog(4, "Leave send thred");
}

void CIpcClient::SocketHandler(int socket)
{
    while (!m_bStop) {
        IpcResponse record;
        if (ReceiveRecord(socket, record) == RecordIoResult::Done) {
            QueueRecord(record);
            continue;
        }
        if (!ConnectionIsValid(socket))
            break;
        IpcRequest request;
        if (TakeRequest(request)) {
            zmkLog(4, "send...");
            if (SendRecord(socket, request) != RecordIoResult::Done) {
                OnSendFailed(request.nCmd);
                zmkLog(4, "send has failed");
                break;
            }
        }
        Pause(kIdlePassMs);
    }
    close(socket);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nSocket = 0;
    }
    zmkLog(4, "leave socket loop");
}

bool CIpcClient::ConnectionIsValid(int socket)
{
    IpcRequest ping = InitIpcRequest();
    ping.nCmd = ZEMKO_CLIENT_CMD_PING;
    if (SendRecord(socket, ping) == RecordIoResult::Done)
        return true;
    zmkLog(2, "Send ping has failed err = %i", errno);
    return false;
}

void CIpcClient::QueueRecord(const IpcResponse& record)
{
    switch (record.nCmd) {
    case ZEMKO_CLIENT_CMD_SCAN:
    case ZEMKO_CLIENT_CMD_SELECT_SCANNER:
    case ZEMKO_SERVER_STATE_PRINT: {
        zmkLog(4, "add to message queeue %i %i", record.nState, record.nInfo);
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(record);
        break;
    }
    case ZEMKO_CLIENT_CMD_GET_SCANNER:
        zmkLog(4, "ZEMKO_CLIENT_CMD_GET_SCANNER");
        break;
    default:
        break;
    }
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
    std::lock_guard<std::mutex> guard(m_lock);
    m_request = request;
    m_bHasRequest = true;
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
    return m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStop.load(); });
}

void CIpcClient::OnSendFailed(int32_t command)
{
    zmkLog(4, "OnSendFailed");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_clientData = InitIpcResponse();
        m_clientData.nState = -1;
        if (command == ZEMKO_CLIENT_CMD_SCAN && m_pScanNotifier)
            m_clientData.nCmd = ZEMKO_CLIENT_CMD_SCAN;
        else if (command == ZEMKO_CLIENT_CMD_PRINT && m_pPrintNotifier)
            m_clientData.nCmd = ZEMKO_SERVER_STATE_PRINT;
        else
            return;
        m_bNoticePending = true;
    }
    // The notice is delivered on the plug-in thread: at once where the browser
    // takes asynchronous calls, else with the next periodic delivery. The
    // client's threads run only while its instance lives, so m_npp is valid here.
    if (HostOffersAsyncCall())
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

// The shared ticker's call: every live client delivers.
void CIpcClient::timer_handler_async(void*)
{
    std::vector<uint64_t> ids;
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        for (CIpcClient* client : m_clients)
            ids.push_back(client->m_nId);
    }
    for (uint64_t id : ids)
        timer_handler(id);
}

void CIpcClient::RequestDelivery()
{
    std::lock_guard<std::mutex> guard(m_processLock);
    if (!m_clients.empty())
        NPN_PluginThreadAsyncCall(m_clients.back()->m_npp, timer_handler_async, nullptr);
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

// The oldest received record, then a failure notice; with the callback of its kind
// (null when the page gave none: the record is dropped).
bool CIpcClient::TakeDelivery(IpcResponse& record, NotifierPtr& notifier)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_queue.empty()) {
        record = m_queue.front();
        m_queue.pop_front();
    } else if (m_bNoticePending) {
        record = m_clientData;
        m_bNoticePending = false;
    } else {
        return false;
    }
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
