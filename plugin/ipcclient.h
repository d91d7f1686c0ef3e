#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "faxtype.h"
#include "ipcprotocol.h"
#include "npruntime.h"

class CZemkoNotifier;

// The plug-in's end of the local socket for one instance: starts the agent when
// needed, keeps one connection, sends the pending request and hands the states
// received on that connection to this instance's page callbacks on the browser's
// plug-in thread.
class CIpcClient
{
public:
    explicit CIpcClient(NPP npp);
    ~CIpcClient();
    CIpcClient(const CIpcClient&) = delete;
    CIpcClient& operator=(const CIpcClient&) = delete;

    // Page-facing: each fills the pending slot or reads a setting and returns.
    void DoScan(int32_t jobId, const std::string& apiKey, int32_t messageId, FaxType faxType,
                CZemkoNotifier* notifier);
    void SelectScannner(CZemkoNotifier* notifier);
    void StopScan(int32_t jobId);
    void DoPrint(const std::string& apiKey, const std::string& printCmd, CZemkoNotifier* notifier);
    std::wstring GetSelectedScannner();
    void SetScanMode(int32_t mode);
    int32_t GetScanMode();

    // Makes sure the agent runs and this client is connected.
    bool OpenConnection();

    // The instance goes: joins the threads, closes the connection, stops the
    // delivery and drops this client's callbacks. No browser call with the
    // instance's handle follows. Plug-in thread; the destructor ends too.
    void End();

    // Unique within the process.
    static int32_t GenerateJobId();

    int GetProcIdByName(std::string name);

private:
    using NotifierPtr = std::shared_ptr<CZemkoNotifier>;

    bool ZemkoDesktopOpened();
    bool OpenZemkoDesktop();
    void OpenSocket();
    int ConnectAgent();
    static int ConnectTo(int socket, const std::string& path);
    int Socket();

    void SendThread();
    void SocketHandler(int socket);
    bool ConnectionIsValid(int socket);
    void QueueRecord(const IpcResponse& record);
    bool TakeRequest(IpcRequest& request);
    void StoreRequest(const IpcRequest& request);
    int32_t DropRequest();
    bool Pause(int ms);
    void ReplaceNotifier(NotifierPtr& slot, CZemkoNotifier* notifier);
    bool TakeDelivery(IpcResponse& record, NotifierPtr& notifier);
    void StartDelivery();
    void StopDelivery();

    void OnSendFailed(int32_t command);
    static void RunCallback(void* clientId);
    static void timer_handler_thunk(NPP npp, uint32_t timerId);
    static void timer_handler_async(void* unused);
    static void timer_handler(uint64_t clientId);
    static void RequestDelivery();
    static void Dispatch(const NotifierPtr& notifier, const IpcResponse& record);

    const uint64_t m_nId;  // names this client in the process-wide registry
    NPP m_npp;             // null once the instance has ended
    bool m_bHasRequest;
    IpcRequest m_request;
    std::atomic<bool> m_bStop;
    int m_nSocket;
    std::thread m_sendThread;
    std::thread m_socketThread;
    std::deque<IpcResponse> m_queue;
    uint32_t m_nTimerId;  // the browser timer of the periodic delivery, 0 when none
    bool m_bTicking;      // the periodic delivery runs on the shared ticker instead
    bool m_bEnded;

    // This instance's callbacks: shared so that one in the middle of a page call
    // outlives its replacement.
    NotifierPtr m_pScanNotifier;
    NotifierPtr m_pSelectNotifier;
    NotifierPtr m_pPrintNotifier;
    IpcResponse m_clientData;  // the failure notice waiting for the plug-in thread
    bool m_bNoticePending;

    // m_bHasRequest, m_request, m_nSocket, m_queue, the notifiers and the notice
    std::mutex m_lock;
    std::mutex m_connectLock;  // one connection attempt at a time
    std::condition_variable m_wake;

    // The live clients, oldest first: delivery finds a client by its id here, so
    // that a call that arrives after an instance's end finds nothing.
    static std::mutex m_processLock;
    static std::vector<CIpcClient*> m_clients;
    static std::atomic<uint64_t> m_nNextId;
};
