#include "pageclient.h"

#include <algorithm>

#include "agentpath.h"
#include "npn_gate.h"
#include "zemkologger.h"
#include "zemkonotifier.h"
#include "zemkosettings.h"

std::mutex CPageClient::m_processLock;
std::vector<CPageClient*> CPageClient::m_clients;
std::atomic<uint64_t> CPageClient::m_nNextId{1};

namespace {

// Only where the browser has no asynchronous call: how often its timer drains the states.
constexpr uint32_t kTimerDeliveryMs = 50;

} // namespace

CPageClient::CPageClient(NPP npp)
    : m_nId(m_nNextId++), m_npp(npp), m_bDeliveryAsked(false), m_nTimerId(0), m_bEnded(false)
{
    zmkLog(LogTrace, "CPageClient");
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        m_clients.push_back(this);
    }
    m_pAgent = std::make_unique<CAgentClient>(*this, ZemkoAgentPath());
    StartDelivery();
}

CPageClient::~CPageClient()
{
    zmkLog(LogTrace, "~CPageClient");
    End();
}

// Each state is handed over as it arrives where the browser takes asynchronous
// calls; only an older browser without them has its timer look for states.
void CPageClient::StartDelivery()
{
    if (HostOffersAsyncCall()) {
        zmkLog(LogTrace, "States reach the page by asynchronous calls");
        return;
    }
    if (HostOffersTimers())
        m_nTimerId = NPN_ScheduleTimer(m_npp, kTimerDeliveryMs, true, TimerThunk);
    if (m_nTimerId == 0)
        zmkLog(LogError, "The browser offers neither timers nor asynchronous calls: states cannot be delivered");
}

void CPageClient::StopDelivery()
{
    if (m_nTimerId)
        NPN_UnscheduleTimer(m_npp, m_nTimerId);
    m_nTimerId = 0;
}

void CPageClient::End()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    zmkLog(LogTrace, "CPageClient::End");
    {
        // From here no delivery or timer finds this client.
        std::lock_guard<std::mutex> guard(m_processLock);
        m_clients.erase(std::find(m_clients.begin(), m_clients.end(), this));
    }
    m_pAgent.reset();
    StopDelivery();
    NotifierPtr notifiers[3];
    {
        std::lock_guard<std::mutex> guard(m_lock);
        notifiers[0] = std::move(m_pScanNotifier);
        notifiers[1] = std::move(m_pSelectNotifier);
        notifiers[2] = std::move(m_pPrintNotifier);
        m_queue.clear();
    }
    m_npp = nullptr;
}

void CPageClient::DoScan(const ScanRequest& scan, CZemkoNotifier* notifier)
{
    zmkLog(LogTrace, "DoScan");
    ReplaceNotifier(m_pScanNotifier, notifier);
    m_pAgent->Send(scan.ToWire());
}

void CPageClient::SelectScanner(CZemkoNotifier* notifier)
{
    zmkLog(LogTrace, "SelectScanner");
    ReplaceNotifier(m_pSelectNotifier, notifier);
    m_pAgent->Send(InitIpcRequest(Command::SelectScanner));
}

void CPageClient::StopScan(int32_t jobId)
{
    IpcRequest request = InitIpcRequest(Command::StopScan);
    request.nJobId = jobId;
    m_pAgent->Send(request);
}

void CPageClient::DoPrint(const PrintRequest& print, CZemkoNotifier* notifier)
{
    zmkLog(LogTrace, "DoPrint");
    ReplaceNotifier(m_pPrintNotifier, notifier);
    m_pAgent->Send(print.ToWire());
}

std::wstring CPageClient::GetSelectedScanner()
{
    zmkLog(LogTrace, "GetSelectedScanner");
    return ReadSetting(Setting::SelectedScanner).toString().toStdWString();
}

void CPageClient::SetScanMode(int32_t mode)
{
    zmkLog(LogTrace, "SetScanMode %d", mode);
    WriteScanMode(mode);
}

int32_t CPageClient::GetScanMode()
{
    zmkLog(LogTrace, "GetScanMode");
    return ReadScanMode();
}

bool CPageClient::OpenConnection()
{
    zmkLog(LogTrace, "OpenConnection");
    return m_pAgent->ConnectNow();
}

void CPageClient::OnAgentEvent(const JobEvent& event)
{
    zmkLog(LogTrace, "add to message queue %i %i", event.state, event.info);
    Queue(event);
}

void CPageClient::OnAgentJobLost(Command command)
{
    Queue(JobEvent::NotSent(command));
}

void CPageClient::Queue(const JobEvent& event)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(event);
    }
    RequestDelivery();
}

// Agent client's thread: one asynchronous call at a time drains the queue; a
// state queued while it runs is taken by the same call. The instance lives while
// that thread runs, so m_npp is valid here.
void CPageClient::RequestDelivery()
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

void CPageClient::RunCallback(void* clientId)
{
    Deliver(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(clientId)));
}

void CPageClient::TimerThunk(NPP npp, uint32_t)
{
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        for (CPageClient* client : m_clients) {
            if (client->m_npp == npp)
                id = client->m_nId;
        }
    }
    Deliver(id);
}

// Delivers the client's states one at a time and looks the client up again
// before each: a page callback may end the instance that it belongs to.
void CPageClient::Deliver(uint64_t clientId)
{
    for (;;) {
        JobEvent event;
        NotifierPtr notifier;
        {
            std::lock_guard<std::mutex> guard(m_processLock);
            auto found = std::find_if(m_clients.begin(), m_clients.end(),
                                      [clientId](CPageClient* client) { return client->m_nId == clientId; });
            if (found == m_clients.end() || !(*found)->TakeDelivery(event, notifier))
                return;
        }
        if (notifier)
            Dispatch(notifier, event);
    }
}

// The oldest queued state with the callback of its kind (null when the page gave
// none: the state is dropped). An empty queue ends the asked delivery.
bool CPageClient::TakeDelivery(JobEvent& event, NotifierPtr& notifier)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue.empty()) {
        m_bDeliveryAsked = false;
        return false;
    }
    event = m_queue.front();
    m_queue.pop_front();
    if (event.kind == RecordKind::ScanState)
        notifier = m_pScanNotifier;
    else if (event.kind == RecordKind::ScannerChosen)
        notifier = m_pSelectNotifier;
    else if (event.kind == RecordKind::PrintState)
        notifier = m_pPrintNotifier;
    return true;
}

void CPageClient::Dispatch(const NotifierPtr& notifier, const JobEvent& event)
{
    if (event.kind == RecordKind::ScanState)
        notifier->OnScanState(event.state, event.info, event.description.c_str());
    else if (event.kind == RecordKind::ScannerChosen)
        notifier->OnSelectState(event.description);
    else
        notifier->OnPrintState(event.state, event.description.c_str());
}

void CPageClient::ReplaceNotifier(NotifierPtr& slot, CZemkoNotifier* notifier)
{
    NotifierPtr replaced;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        replaced = std::move(slot);
        slot.reset(notifier);
    }
}
