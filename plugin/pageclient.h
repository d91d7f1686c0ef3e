#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agentclient.h"
#include "npruntime.h"
#include "printrequest.h"
#include "scanrequest.h"

class CZemkoNotifier;

// One plug-in instance's end of the agent: its requests go out through its own
// agent client, and the states that come back reach this instance's page callbacks
// on the browser's plug-in thread as soon as they arrive. Settings the page reads
// come straight from the store shared with the agent.
class CPageClient : public IAgentClientListener
{
public:
    explicit CPageClient(NPP npp);
    ~CPageClient() override;
    CPageClient(const CPageClient&) = delete;
    CPageClient& operator=(const CPageClient&) = delete;

    // Page-facing: each queues a request or reads a setting and returns.
    void DoScan(const ScanRequest& scan, CZemkoNotifier* notifier);
    void SelectScanner(CZemkoNotifier* notifier);
    void StopScan(int32_t jobId);
    void DoPrint(const PrintRequest& print, CZemkoNotifier* notifier);
    std::wstring GetSelectedScanner();
    void SetScanMode(int32_t mode);
    int32_t GetScanMode();

    // Makes sure the agent runs and this client is connected.
    bool OpenConnection();

    // The instance goes: ends the agent client, stops the delivery and drops this
    // client's callbacks. No browser call with the instance's handle follows.
    // Plug-in thread; the destructor ends too.
    void End();

    // The agent client's thread.
    void OnAgentEvent(const JobEvent& event) override;
    void OnAgentJobLost(Command command) override;
    void OnAgentConnection(bool) override {}

private:
    using NotifierPtr = std::shared_ptr<CZemkoNotifier>;

    void Queue(const JobEvent& event);
    void ReplaceNotifier(NotifierPtr& slot, CZemkoNotifier* notifier);
    bool TakeDelivery(JobEvent& event, NotifierPtr& notifier);
    void RequestDelivery();
    void StartDelivery();
    void StopDelivery();

    static void RunCallback(void* clientId);
    static void TimerThunk(NPP npp, uint32_t timerId);
    static void Deliver(uint64_t clientId);
    static void Dispatch(const NotifierPtr& notifier, const JobEvent& event);

    const uint64_t m_nId;  // names this client in the process-wide registry
    NPP m_npp;             // null once the instance has ended
    std::deque<JobEvent> m_queue;  // received states and failure notices, oldest first
    bool m_bDeliveryAsked;  // an asynchronous call for m_queue is on its way
    uint32_t m_nTimerId;    // the browser timer that drains m_queue where no asynchronous call is offered
    bool m_bEnded;

    // This instance's callbacks: shared so that one in the middle of a page call
    // outlives its replacement.
    NotifierPtr m_pScanNotifier;
    NotifierPtr m_pSelectNotifier;
    NotifierPtr m_pPrintNotifier;

    std::mutex m_lock;  // m_queue, m_bDeliveryAsked and the notifiers
    std::unique_ptr<CAgentClient> m_pAgent;  // last: its thread reports through the members above

    // The live clients: delivery finds a client by its id here, so that a call
    // that arrives after an instance's end finds nothing.
    static std::mutex m_processLock;
    static std::vector<CPageClient*> m_clients;
    static std::atomic<uint64_t> m_nNextId;
};
