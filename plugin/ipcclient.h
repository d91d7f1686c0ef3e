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

// The plug-in's end of the local socket: starts the agent when needed, keeps one
// connection, sends the pending request and hands received states to the page
// callbacks on the browser's plug-in thread.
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

    // Seconds since 1970 plus the milliseconds of the current second.
    static int32_t GenerateJobId();

    int GetProcIdByName(std::string name);

private:
    using NotifierPtr = std::shared_ptr<CZemkoNotifier>;

    bool ZemkoDesktopOpened();
    bool OpenZemkoDesktop();
    void OpenSocket();
    int Socket();

    void SendThread();
    void SocketHandler(int socket);
    bool ConnectionIsValid(int socket);
    void QueueRecord(const IpcResponse& record);
    bool TakeRequest(IpcRequest& request);
    void StoreRequest(const IpcRequest& request);
    int32_t DropRequest();
    bool Pause(int ms);

    void OnSendFailed(int32_t command);
    static void RunCallback(void* unused);
    static void timer_handler_thunk(NPP npp, uint32_t timerId);
    static void timer_handler_async(void* unused);
    static void timer_handler();
    static void RequestDelivery();
    static void Dispatch(const IpcResponse& record);
    static void ReplaceNotifier(NotifierPtr& slot, CZemkoNotifier* notifier);

    NPP m_npp;
    bool m_bHasRequest;
    IpcRequest m_request;
    std::atomic<bool> m_bStop;
    int m_nSocket;
    std::thread m_sendThread;
    std::thread m_socketThread;
    std::deque<IpcResponse> m_queue;
    uint32_t m_nTimerId;  // the browser timer of the periodic delivery, 0 when none
    bool m_bTicking;      // the periodic delivery runs on the shared ticker instead

    std::mutex m_lock;         // m_bHasRequest, m_request, m_nSocket, m_queue
    std::mutex m_connectLock;  // one connection attempt at a time
    std::condition_variable m_wake;

    // Process-wide: the current callbacks, the client whose instance carries the
    // delivery, the live clients whose queues it drains and the failure notice
    // waiting for the plug-in thread. Notifiers are
    // shared so that one in the middle of a page call outlives its replacement.
    static std::mutex m_processLock;
    static NotifierPtr m_pScanNotifier;
    static NotifierPtr m_pSelectNotifier;
    static NotifierPtr m_pPrintNotifier;
    static CIpcClient* m_pThis;
    static std::vector<CIpcClient*> m_clients;  // every live client, oldest first
    static IpcResponse m_clientData;
    static bool m_bNoticePending;
};
