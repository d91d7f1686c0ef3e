#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipcprotocol.h"
#include "printrequest.h"
#include "scanrequest.h"
#include "npruntime.h"

class CZemkoNotifier;

// The plug-in's end of the local socket for one instance: starts the agent when
// needed, keeps one connection, sends the pending request and hands the states
// received on that connection to this instance's page callbacks on the browser's
// plug-in thread as soon as they arrive.
//
// One connection thread does all socket work. It sleeps in poll() on the
// connection and on an eventfd that announces a stored request or the end, so an
// idle client costs nothing; the agent sees a closed page as the end of its
// stream and needs no pings.
class CIpcClient
{
public:
    explicit CIpcClient(NPP npp);
    ~CIpcClient();
    CIpcClient(const CIpcClient&) = delete;
    CIpcClient& operator=(const CIpcClient&) = delete;

    // Page-facing: each fills the pending slot or reads a setting and returns.
    void DoScan(const ScanRequest& scan, CZemkoNotifier* notifier);
    void SelectScannner(CZemkoNotifier* notifier);
    void StopScan(int32_t jobId);
    void DoPrint(const PrintRequest& print, CZemkoNotifier* notifier);
    std::wstring GetSelectedScannner();
    void SetScanMode(int32_t mode);
    int32_t GetScanMode();

    // Makes sure the agent runs and this client is connected.
    bool OpenConnection();

    // The instance goes: joins the thread, closes the connection, stops the
    // delivery and drops this client's callbacks. No browser call with the
    // instance's handle follows. Plug-in thread; the destructor ends too.
    void End();

    int GetProcIdByName(std::string name);

private:
    using NotifierPtr = std::shared_ptr<CZemkoNotifier>;

    bool ZemkoDesktopOpened();
    bool OpenZemkoDesktop();
    void OpenSocket();
    int ConnectAgent();
    static int ConnectTo(int socket, const std::string& path);
    int Socket();

    // The connection thread and its steps.
    void ConnectionThread();
    void ConnectForRequest(int& failures);
    bool SendPending(int socket);
    void WaitForWork(int socket);
    void ReceiveAll(int socket);
    void CloseConnection(int socket);
    void Wake();
    void DrainWake();
    bool Pause(int ms);

    void QueueRecord(const IpcResponse& record);
    bool HasRequest();
    bool TakeRequest(IpcRequest& request);
    void StoreRequest(const IpcRequest& request);
    int32_t DropRequest();
    void MarkUnderWay(int32_t command);
    void FailJobsUnderWay();
    void ReplaceNotifier(NotifierPtr& slot, CZemkoNotifier* notifier);
    bool TakeDelivery(IpcResponse& record, NotifierPtr& notifier);
    void RequestDelivery();
    void StartDelivery();
    void StopDelivery();

    static void RunCallback(void* clientId);
    static void timer_handler_thunk(NPP npp, uint32_t timerId);
    static void timer_handler(uint64_t clientId);
    static void Dispatch(const NotifierPtr& notifier, const IpcResponse& record);

    const uint64_t m_nId;  // names this client in the process-wide registry
    NPP m_npp;             // null once the instance has ended
    bool m_bHasRequest;
    IpcRequest m_request;
    std::atomic<bool> m_bStop;
    int m_nSocket;   // -1 when not connected
    int m_nWakeFd;   // eventfd: a request was stored, a connection was made or the client ends
    std::thread m_thread;
    std::deque<IpcResponse> m_queue;  // received states and failure notices, oldest first
    bool m_bDeliveryAsked;  // an asynchronous call for m_queue is on its way
    uint32_t m_nTimerId;    // the browser timer that drains m_queue where no asynchronous call is offered
    bool m_bEnded;

    // A scan or print whose request went out and whose last state has not come:
    // it ends for the page with one -1 when the connection is lost.
    bool m_bScanUnderWay;
    bool m_bPrintUnderWay;

    // This instance's callbacks: shared so that one in the middle of a page call
    // outlives its replacement.
    NotifierPtr m_pScanNotifier;
    NotifierPtr m_pSelectNotifier;
    NotifierPtr m_pPrintNotifier;

    // m_bHasRequest, m_request, m_nSocket, m_queue, m_bDeliveryAsked, the jobs under
    // way and the notifiers
    std::mutex m_lock;
    std::mutex m_connectLock;  // one connection attempt at a time
    std::condition_variable m_stopped;

    // The live clients: delivery finds a client by its id here, so that a call
    // that arrives after an instance's end finds nothing.
    static std::mutex m_processLock;
    static std::vector<CIpcClient*> m_clients;
    static std::atomic<uint64_t> m_nNextId;
};
