#pragma once

// agent/ipc: the agent's end of the local socket, one thread per plug-in connection.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <queue>
#include <string>
#include <thread>

#include "ihost.h"
#include "ipcprotocol.h"

// The agent's end of the local socket: one thread per plug-in connection, request
// checks, routing to the job engine, and the state records queued per connection.
// Only connections of the agent's own user are served. Every thread waits in poll()
// on its socket and its wake-up events; nothing is polled by the clock.
class CIpcServer
{
public:
    // More connections than this are closed as soon as they are accepted.
    static constexpr size_t kMaxConnections = 64;

    CIpcServer(IHost* host, std::string socketPath);
    ~CIpcServer();
    CIpcServer(const CIpcServer&) = delete;
    CIpcServer& operator=(const CIpcServer&) = delete;

    void Start();
    void CreateSocket();

    // Connections are named by a number never given twice, not by their descriptor,
    // which a later connection may get again: records for a closed connection are
    // dropped and never reach a newer one.
    void SendStateToClient(int connection, const IpcResponse& record);
    bool IsOpenedConnection(int connection);
    bool GetRequestForPlugin(int connection, IpcResponse& out);

    static bool IsValidDataForScan(const IpcRequest& request);

    void ConnectionHandler();
    void SocketHandler(int connection, int socket, int wake);

private:
    // An open connection: its socket and the event that wakes its thread for records.
    struct Connection {
        int socket;
        int wake;
    };

    bool BindAndListen();
    void Accept();
    void StartSocketHandler(int connection, int socket, int wake);
    void ServeConnection(int connection, int socket, int wake);
    bool SendQueued(int connection, int socket);
    bool ReceiveAndDispatch(int connection, int socket);
    int RegisterConnection(int socket, int& wake);
    void UnregisterConnection(int connection);
    void Dispatch(int connection, const IpcRequest& request);
    void WaitForSocketHandlers();

    int m_nSocket;
    IHost* m_pHost;
    std::map<int, std::queue<IpcResponse>> m_responses;
    std::map<int, Connection> m_connections;
    std::atomic<bool> m_bStop;

    std::string m_strSocketPath;
    std::mutex m_lock;  // m_responses, m_connections, the counters; never held while calling m_pHost
    int m_nStopEvent;   // readable once the server is being destroyed
    std::thread m_acceptThread;
    int m_nNextConnection;  // the number of the next connection
    int m_nSocketHandlers;  // connection threads still running
    std::condition_variable m_socketHandlerEnded;
};
