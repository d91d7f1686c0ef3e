#pragma once

// agent/ipc: the agent's end of the local socket, on the event loop of the thread
// that owns the server.

#include <QObject>
#include <QTimer>
#include <map>
#include <string>

#include "ijobcommands.h"
#include "ipcprotocol.h"

class CIpcConnection;
class QSocketNotifier;

// The agent's end of the local socket: accepts plug-in connections of the agent's
// own user, hands their requests to the job engine and writes the state records the
// engine sends back. Everything runs on the owning thread's event loop, which no call
// ever blocks; other threads reach the server through that loop.
class CIpcServer : public QObject
{
    Q_OBJECT

public:
    // More connections than this are closed as soon as they are accepted.
    static constexpr size_t kMaxConnections = 64;

    CIpcServer(IJobCommands* commands, std::string socketPath);
    ~CIpcServer() override;
    CIpcServer(const CIpcServer&) = delete;
    CIpcServer& operator=(const CIpcServer&) = delete;

    // Listens on the socket path; a failure is logged and leaves the server idle.
    void Start();

    // Connections are named by a number never given twice, not by their descriptor,
    // which a later connection may get again: records for a closed connection are
    // dropped and never reach a newer one.
    void SendStateToClient(int connection, const IpcResponse& record);
    bool IsOpenedConnection(int connection) const;
    // Records queued for the connection that its socket has not taken yet.
    size_t WaitingRecords(int connection) const;

private:
    void OnConnectable();
    void Admit(int socket);
    int NextNumber();
    void OnRequest(int connection, const IpcRequest& request);
    void Dispatch(int connection, const IpcRequest& request);
    void OnEnded(int connection);
    void PauseAccepting();

    IJobCommands* m_pCommands;
    const std::string m_strSocketPath;
    int m_nSocket = -1;
    QSocketNotifier* m_pAcceptNotifier = nullptr;
    QTimer m_acceptPause;
    // Open connections by number; children of the server, like those that have ended
    // and wait for their deletion.
    std::map<int, CIpcConnection*> m_connections;
    int m_nNextConnection = 1;
};
