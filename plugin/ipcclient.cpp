#include "ipcclient.h"

#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "agentpath.h"
#include "deliveryticker.h"
#include "npn_gate.h"
#include "proclookup.h"
#include "recordio.h"
#include "unixsocket.h"
#include "workpaths.h"
#include "zemkologger.h"
#include "zemkonotifier.h"
#include "zemkosettings.h"

std::mutex CIpcClient::m_processLock;
CIpcClient::NotifierPtr CIpcClient::m_pScanNotifier;
CIpcClient::NotifierPtr CIpcClient::m_pSelectNotifier;
CIpcClient::NotifierPtr CIpcClient::m_pPrintNotifier;
CIpcClient* CIpcClient::m_pThis = nullptr;
std::vector<CIpcClient*> CIpcClient::m_clients;
IpcResponse CIpcClient::m_clientData = InitIpcResponse();
bool CIpcClient::m_bNoticePending = false;

namespace {

constexpr int kIdlePassMs = 200;
constexpr int kSendPassMs = 1000;
constexpr int kRetryMs = 500;
constexpr int kAttempts = 10;
constexpr uint32_t kDeliveryMs = 1000;

} // namespace

CIpcClient::CIpcClient(NPP npp)
    : m_npp(npp), m_bHasRequest(false), m_request(InitIpcRequest()), m_bStop(false), m_nSocket(0), m_nTimerId(0),
      m_bTicking(false)
{
    zmkLog(4, "CIpcClient");
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        m_pThis = this;
        m_clients.push_back(this);
    }
    m_sendThread = std::thread([this] { SendThread(); });
    if (HostOffersTimers())
        m_nTimerId = NPN_ScheduleTimer(m_npp, kDeliveryMs, true, timer_handler_thunk);
    m_bTicking = m_nTimerId == 0 && HostOffersAsyncCall();
    if (m_bTicking)
        CDeliveryTicker::Acquire(RequestDelivery);
    else if (m_nTimerId == 0)
        zmkLog(1, "The browser offers neither timers nor asynchronous calls: states cannot be delivered");
}

CIpcClient::~CIpcClient()
{
    zmkLog(4, "~CIpcClient");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStop = true;
    }
    m_wake.notify_all();
    NotifierPtr notifiers[3];
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        notifiers[0] = std::move(m_pScanNotifier);
        notifiers[1] = std::move(m_pSelectNotifier);
        notifiers[2] = std::move(m_pPrintNotifier);
        m_clients.erase(std::find(m_clients.begin(), m_clients.end(), this));
        if (m_pThis == this)
            m_pThis = m_clients.empty() ? nullptr : m_clients.back();
    }
    if (m_sendThread.joinable())
        m_sendThread.join();
    {
        std::lock_guard<std::mutex> connecting(m_connectLock);
        if (m_socketThread.joinable())
            m_socketThread.join();
    }
    if (m_nTimerId)
        NPN_UnscheduleTimer(m_npp, m_nTimerId);
    if (m_bTicking)
        CDeliveryTicker::Release();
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
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int32_t>(static_cast<uint32_t>(now.tv_sec) + static_cast<uint32_t>(now.tv_usec / 1000));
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
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        zmkLog(1, "socket has failed");
        return;
    }
    UnixSocketAddress address;
    MakeUnixSocketAddress(ZEMKO_SOCKET_PATH, address);
    if (connect(socket, reinterpret_cast<struct sockaddr*>(&address.address), address.length) != 0 &&
        errno != EINPROGRESS) {
        int error = errno;
        close(socket);
        zmkLog(1, "connect has failed err = %d", error);
        return;
    }
    // Requests carry the user's key: talk only to a server of our own user.
    if (!PeerIsOurUser(socket, 1)) {
        close(socket);
        return;
    }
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
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        m_pThis = this;
    }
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
    std::lock_guard<std::mutex> guard(m_processLock);
    m_clientData = InitIpcResponse();
    m_clientData.nState = -1;
    if (command == ZEMKO_CLIENT_CMD_SCAN && m_pScanNotifier)
        m_clientData.nCmd = ZEMKO_CLIENT_CMD_SCAN;
    else if (command == ZEMKO_CLIENT_CMD_PRINT && m_pPrintNotifier)
        m_clientData.nCmd = ZEMKO_SERVER_STATE_PRINT;
    else
        return;
    m_bNoticePending = true;
    // The notice is delivered on the plug-in thread: at once where the browser
    // takes asynchronous calls, else with the next periodic delivery.
    if (HostOffersAsyncCall())
        NPN_PluginThreadAsyncCall(m_npp, RunCallback, nullptr);
}

void CIpcClient::RunCallback(void*)
{
    IpcResponse notice;
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        if (!m_bNoticePending)
            return;
        m_bNoticePending = false;
        notice = m_clientData;
    }
    Dispatch(notice);
}

void CIpcClient::timer_handler_thunk(NPP, uint32_t)
{
    timer_handler();
}

void CIpcClient::timer_handler_async(void*)
{
    timer_handler();
}

void CIpcClient::RequestDelivery()
{
    std::lock_guard<std::mutex> guard(m_processLock);
    if (m_pThis)
        NPN_PluginThreadAsyncCall(m_pThis->m_npp, timer_handler_async, nullptr);
}

void CIpcClient::timer_handler()
{
    RunCallback(nullptr);
    // Every client's records: states received on one instance's connection must
    // not wait behind another instance.
    std::deque<IpcResponse> records;
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        for (CIpcClient* client : m_clients) {
            std::lock_guard<std::mutex> queue(client->m_lock);
            records.insert(records.end(), client->m_queue.begin(), client->m_queue.end());
            client->m_queue.clear();
        }
    }
    for (const IpcResponse& record : records)
        Dispatch(record);
}

void CIpcClient::Dispatch(const IpcResponse& record)
{
    NotifierPtr notifier;
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        if (record.nCmd == ZEMKO_CLIENT_CMD_SCAN)
            notifier = m_pScanNotifier;
        else if (record.nCmd == ZEMKO_CLIENT_CMD_SELECT_SCANNER)
            notifier = m_pSelectNotifier;
        else if (record.nCmd == ZEMKO_SERVER_STATE_PRINT)
            notifier = m_pPrintNotifier;
    }
    if (!notifier)
        return;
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
        std::lock_guard<std::mutex> guard(m_processLock);
        replaced = std::move(slot);
        slot.reset(notifier);
    }
}
