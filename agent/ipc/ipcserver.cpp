#include "ipcserver.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "argumentrules.h"
#include "ipcconnection.h"
#include "privatesocket.h"
#include "unixsocket.h"
#include "zemkologger.h"

namespace {

// Accepting stops this long after it has failed for a reason that waiting may cure
// (no descriptors left, say), instead of failing again at once.
constexpr int kPauseAfterFailedAcceptMs = 1000;

bool TryAgainAtOnce(int error)
{
    return error == EINTR || error == ECONNABORTED;
}

} // namespace

CIpcServer::CIpcServer(IJobCommands* commands, std::string socketPath)
    : QObject(nullptr), m_pCommands(commands), m_strSocketPath(std::move(socketPath)), m_acceptPause(this)
{
    m_acceptPause.setSingleShot(true);
    m_acceptPause.setInterval(kPauseAfterFailedAcceptMs);
    // Only PauseAccepting starts this timer, and it runs from the notifier's own slot, so the
    // notifier exists by the time the timer fires.
    connect(&m_acceptPause, &QTimer::timeout, this, [this] { m_pAcceptNotifier->setEnabled(true); });
}

// The connections are children and would be deleted by ~QObject too, but only after m_connections
// and the other members are gone. The notifier goes before the close, so that it never watches a
// closed descriptor.
CIpcServer::~CIpcServer()
{
    for (const auto& entry : m_connections)
        delete entry.second;
    delete m_pAcceptNotifier;
    if (m_nSocket >= 0)
        close(m_nSocket);
}

void CIpcServer::Start()
{
    zmkLog(LogTrace, "Start");
    m_nSocket = ListenPrivately(m_strSocketPath);
    if (m_nSocket < 0)
        return;
    m_pAcceptNotifier = new QSocketNotifier(m_nSocket, QSocketNotifier::Read, this);
    connect(m_pAcceptNotifier, &QSocketNotifier::activated, this, &CIpcServer::OnConnectable);
}

void CIpcServer::OnConnectable()
{
    // One activation may stand for several waiting clients, so the loop accepts until the
    // non-blocking listener has none left.
    for (;;) {
        const int client = accept4(m_nSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
            Admit(client);
        } else if (!TryAgainAtOnce(errno)) {
            // EAGAIN is the normal way out, with the queue empty. After any other error, such as
            // EMFILE, clients may still be waiting, and accepting is paused.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                PauseAccepting();
            return;
        }
    }
}

void CIpcServer::PauseAccepting()
{
    zmkLog(LogEvent, "Nothing! accept has failed, errno = %i", errno);
    // The listener stays readable while a client waits, so an enabled notifier would fire again
    // and again without pause. It stays off until the timer enables it.
    m_pAcceptNotifier->setEnabled(false);
    m_acceptPause.start();
}

// The peer's user is known before a byte of it is read.
void CIpcServer::Admit(int socket)
{
    if (!PeerIsOurUser(socket, LogFailedStep)) {
        close(socket);
        return;
    }
    // Only open connections count: with 64 in the map the next client is closed, while ended ones
    // that still wait for deletion take no place.
    if (m_connections.size() >= kMaxConnections) {
        zmkLog(LogFailedStep, "%zu connections are open: socket %i is refused", m_connections.size(), socket);
        close(socket);
        return;
    }
    const int connection = NextNumber();
    zmkLog(LogEvent, "New client with %i (socket %i), register... ", connection, socket);
    // From here on the connection owns the descriptor. The callbacks carry its number, not a
    // pointer, so one that comes after the entry is erased finds nothing.
    m_connections[connection] = new CIpcConnection(
        connection, socket, [this](int number, const IpcRequest& request) { OnRequest(number, request); },
        [this](int number) { OnEnded(number); }, this);
}

// Numbers run from 1 and wrap only after two thousand million connections.
int CIpcServer::NextNumber()
{
    const int connection = m_nNextConnection;
    // Comparing before adding avoids signed overflow: INT32_MAX is still handed out, and the next
    // number is 1.
    m_nNextConnection = m_nNextConnection == INT32_MAX ? 1 : m_nNextConnection + 1;
    return connection;
}

// A request is checked by the rules the page layers apply to the page's arguments,
// so that a client that skips them gets no further than a page would.
void CIpcServer::OnRequest(int connection, const IpcRequest& request)
{
    if (request.nCmd == 0)
        return;
    if (request.nCmd <= 999)
        zmkLog(LogEvent, "Got cmd %i", request.nCmd);
    std::string reason;
    const Verdict verdict = ValidateRequest(request, reason);
    // A request the page layers would have stopped says so here too: no client goes unnoticed.
    if (verdict != Verdict::Accepted)
        zmkLog(LogFailedStep, "Request %i of connection %i is %s: %s", request.nCmd, connection,
               verdict == Verdict::Refused ? "refused" : "ignored", reason.c_str());
    if (verdict == Verdict::Accepted)
        Dispatch(connection, request);
}

void CIpcServer::Dispatch(int connection, const IpcRequest& request)
{
    switch (request.nCmd) {
    case Wire(Command::Scan):
        m_pCommands->DoScan(connection, request.nJobId, request.szApikey, request.nMessageId,
                            static_cast<FaxType>(request.nFaxType));
        break;
    case Wire(Command::SelectScanner):
        m_pCommands->SelectScanner(connection);
        break;
    case Wire(Command::GetScanner):
        m_pCommands->GetSelectedScanner(connection);
        break;
    case Wire(Command::StopScan):
        m_pCommands->StopScan(connection, request.nJobId);
        break;
    case Wire(Command::Print):
        m_pCommands->Print(connection, request.szApikey, request.szPrintCmd);
        break;
    case Wire(Command::SetScanMode):
        m_pCommands->SetScanMode(static_cast<ScanMode>(request.nMessageId));
        break;
    default:
        break;
    }
}

// The connection has closed its socket; it is deleted once its own handlers are done.
void CIpcServer::OnEnded(int connection)
{
    const auto entry = m_connections.find(connection);
    if (entry == m_connections.end())
        return;
    entry->second->deleteLater();
    // Erasing at once, ahead of the deletion, makes later records for this number drop out and
    // frees its place under kMaxConnections.
    m_connections.erase(entry);
}

void CIpcServer::SendStateToClient(int connection, const IpcResponse& record)
{
    const auto entry = m_connections.find(connection);
    if (entry != m_connections.end())
        entry->second->Send(record);
}

bool CIpcServer::IsOpenedConnection(int connection) const
{
    return m_connections.count(connection) != 0;
}

// Zero means either an empty queue or an unknown number; IsOpenedConnection tells the two apart.
size_t CIpcServer::WaitingRecords(int connection) const
{
    const auto entry = m_connections.find(connection);
    return entry == m_connections.end() ? 0 : entry->second->WaitingRecords();
}
