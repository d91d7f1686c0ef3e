#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipcprotocol.h"
#include "workpaths.h"

// What a CAgentLink reports. Both calls come from the link's own thread.
class IAgentLinkListener
{
public:
    virtual ~IAgentLinkListener() = default;
    // A state record from the agent, as it arrived.
    virtual void OnAgentRecord(const IpcResponse& record) = 0;
    // A request could not reach the agent: no connection after every attempt,
    // or the write failed.
    virtual void OnAgentSendFailed(int32_t command) = 0;
    // The link has made or lost its connection.
    virtual void OnAgentConnection(bool connected) = 0;
};

// One client connection to the agent's socket. Starts the agent program when no
// process of its name runs, makes up to ten connection attempts half a second
// apart, talks only to a server of our own user (each attempt tries the socket
// places in order and moves past one whose server is not ours), sends queued requests in order
// and hands every received record to its listener as soon as it arrives.
// The link's thread waits in poll() on the socket and on an eventfd that
// announces queued requests, so nothing is polled on a timer.
class CAgentLink
{
public:
    static constexpr int kAttempts = 10;
    static constexpr int kRetryMs = 500;

    CAgentLink(IAgentLinkListener& listener, std::string agentPath,
               std::vector<std::string> socketPaths = WorkPaths::SocketCandidates());
    ~CAgentLink();
    CAgentLink(const CAgentLink&) = delete;
    CAgentLink& operator=(const CAgentLink&) = delete;

    // Queues a request; the link connects first when it has no connection.
    void Send(const IpcRequest& request);
    // Asks the link to connect (starting the agent if needed) without a request.
    void Connect();
    bool IsConnected() const { return m_nSocket.load() >= 0; }
    // Starts the agent program at `agentPath` when no process of its name runs, so
    // that it is up by the time a link connects.
    static void StartAgentIfMissing(const std::string& agentPath);

private:
    static void LinkThunk(void* link);
    void Run();
    void WaitForWork(int timeoutMs);
    void TakeWork(std::deque<IpcRequest>& requests, bool& connectWanted);
    bool EnsureConnection(bool wanted);
    bool TryConnectOnce();
    int ConnectTo(const std::string& path);
    void SendAll(std::deque<IpcRequest>& requests);
    void DrainSocket();
    void CloseSocket();
    void Disconnect();
    void FailAll(std::deque<IpcRequest>& requests);
    void Wake();

    IAgentLinkListener& m_listener;
    const std::string m_strAgentPath;
    const std::vector<std::string> m_socketPaths;
    std::atomic<int> m_nSocket;
    int m_nWakeFd;
    std::atomic<bool> m_bStop;
    std::mutex m_lock;                // guards the queue and the connect wish
    std::deque<IpcRequest> m_queue;
    bool m_bConnectWanted;
    std::deque<IpcRequest> m_unsent;  // link thread only: taken, not yet written
    int m_nFailures;                  // link thread only: failed attempts in a row
    std::thread m_thread;
};
