#pragma once

// agent/ipc: the agent's end of the local socket, one thread per plug-in connection.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <queue>
#include <set>
#include <string>
#include <thread>

#include "ihost.h"
#include "ipcprotocol.h"

// The agent's end of the local socket: one thread per plug-in connection, request
// checks, routing to the job engine, and the state records queued per connection.
// Only connections of the agent's own user are served.
class CIpcServer
{
public:
    CIpcServer(IHost* host, std::string socketPath);
    ~CIpcServer();
    CIpcServer(const CIpcServer&) = delete;
    CIpcServer& operator=(const CIpcServer&) = delete;

    void Start();
    void CreateSocket();

    // Queues a copy of `record` for the connection; records for a connection that is
    // not open are dropped, so that a later connection reusing the number never gets them.
    void SendStateToClient(int socket, const IpcResponse& record);
    bool IsOpenedConnection(int socket);
    bool GetRequestForPlugin(int socket, IpcResponse& out);

    static bool IsValidDataForScan(const IpcRequest& request);

    void ConnectionHandler();
    void SocketHandler(int socket);

private:
    bool BindAndListen();
    void StartSocketHandler(int socket);
    void ServeConnection(int socket);
    void RegisterConnection(int socket);
    void UnregisterConnection(int socket);
    void Dispatch(int socket, const IpcRequest& request);
    void WaitForSocketHandlers();

    int m_nSocket;
    IHost* m_pHost;
    std::map<int, std::queue<IpcResponse>> m_responses;
    std::set<int> m_connections;
    std::atomic<bool> m_bStop;

    std::string m_strSocketPath;
    std::mutex m_lock;  // m_responses and m_connections; never held while calling m_pHost
    std::thread m_acceptThread;
    int m_nSocketHandlers;  // connection threads still running, under m_lock
    std::condition_variable m_socketHandlerEnded;
};
