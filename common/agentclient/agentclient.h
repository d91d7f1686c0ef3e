#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agentclientlistener.h"
#include "ipcprotocol.h"
#include "unixsocket.h"
#include "workpaths.h"

// One client connection to the agent's socket, for the plug-in and the native host.
// Starts the agent program when no process of its name runs, makes up to ten
// connection attempts half a second apart, talks only to a server of our own user
// (each attempt tries the socket places in order and moves past one that is not a
// socket of ours, or whose server is not ours), sends queued requests in order and
// hands every received record to its listener as soon as it arrives. A scan or print
// whose request went out counts as under way until its last state; a lost connection
// ends it for the listener. The client's one thread waits in poll() on the socket and
// on an eventfd that announces queued requests and the end, so nothing is polled on a
// timer and no wait of the thread, a connect that is not accepted included, outlasts
// the client's destruction.
class CAgentClient
{
public:
    static constexpr int kAttempts = 10;
    static constexpr int kRetryMs = 500;
    // How long one connect may wait for the server to take it; ZEMKO_CONNECT_TIMEOUT_MS
    // changes it (tests shorten it).
    static constexpr int kConnectTimeoutMs = 3000;

    CAgentClient(IAgentClientListener& listener, std::string agentPath,
                 std::vector<std::string> socketPaths = WorkPaths::SocketCandidates());
    ~CAgentClient();
    CAgentClient(const CAgentClient&) = delete;
    CAgentClient& operator=(const CAgentClient&) = delete;

    // Queues a request; the client connects first when it has no connection.
    void Send(const IpcRequest& request);
    // Asks the client to connect (starting the agent if needed) without a request.
    void Connect();
    // One attempt to connect now, unless connected: true when connected afterwards.
    // Waits for the client's thread.
    bool ConnectNow();
    bool IsConnected() const { return m_nSocket.load() >= 0; }
    // Starts the agent program at `agentPath` when no process of its name runs, so
    // that it is up by the time a client connects.
    static void StartAgentIfMissing(const std::string& agentPath);

private:
    struct Work {
        bool connect = false;      // connect, with the attempts a request gets
        bool connectOnce = false;  // one attempt, for ConnectNow
    };

    void Run();
    void WaitForWork(int timeoutMs);
    Work TakeWork();
    bool EnsureConnection(bool wanted);
    void AttemptOnce();
    bool TryConnectOnce();
    int ConnectTo(const std::string& path, bool first);
    // Connects `socket` without blocking; waits for the server to take it until the
    // time-out or the client's end.
    bool ConnectWithin(int socket, const UnixSocketAddress& address);
    bool WaitToConnect(int socket, std::chrono::steady_clock::time_point deadline, bool& woken);
    bool PauseUntil(int socket, std::chrono::steady_clock::time_point deadline, bool& woken);
    void SendAll();
    void DrainSocket();
    void CloseSocket();
    void Disconnect();
    void LoseJobsUnderWay();
    void FailAll();
    void Wake();

    IAgentClientListener& m_listener;
    const std::string m_strAgentPath;
    const std::vector<std::string> m_socketPaths;
    const int m_nConnectTimeoutMs;
    std::atomic<int> m_nSocket;
    int m_nWakeFd;
    std::atomic<bool> m_bStop;
    // Guards the queue, the connect wishes, the attempt count and the closing of the
    // connection (which the destructor shuts down).
    std::mutex m_lock;
    std::condition_variable m_attempted;
    std::deque<IpcRequest> m_queue;
    bool m_bConnectWanted;
    bool m_bConnectOnce;
    uint64_t m_nOnceAttempts;         // one-shot attempts made
    std::deque<IpcRequest> m_unsent;  // client thread only: taken, not yet written
    int m_nFailures;                  // client thread only: failed attempts in a row
    bool m_bScanUnderWay;             // client thread only
    bool m_bPrintUnderWay;            // client thread only
    std::thread m_thread;
};
