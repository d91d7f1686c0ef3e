#include "secondstartchannel.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "privatesocket.h"
#include "unixsocket.h"
#include "workpaths.h"
#include "zemkologger.h"

namespace {

// One byte each way: the request, and the running agent's answer that it took it.
constexpr char kRequest = 'A';
constexpr char kTaken = 'K';

} // namespace

CSecondStartChannel::CSecondStartChannel(QObject* parent) : QObject(parent), m_pServer(new QLocalServer(this))
{
    connect(m_pServer, &QLocalServer::newConnection, this, &CSecondStartChannel::OnNewConnection);
}

bool CSecondStartChannel::Listen(const std::string& path)
{
    if (path.empty())
        return false;
    const int socket = ListenPrivately(path);
    if (socket < 0 || !m_pServer->listen(socket)) {
        zmkLog(LogFailedStep, "%s cannot take second starts: starting the agent again will not show it", path.c_str());
        return false;
    }
    return true;
}

void CSecondStartChannel::OnNewConnection()
{
    while (QLocalSocket* peer = m_pServer->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (!PeerIsOurUser(int(peer->socketDescriptor()), LogFailedStep)) {
            peer->abort();
            continue;
        }
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer->readAll().contains(kRequest))
                return;
            peer->write(&kTaken, 1);
            peer->disconnectFromServer();
            zmkLog(LogEvent, "The agent was started again: its About window is shown");
            emit EmitSecondStart();
        });
    }
}

bool CSecondStartChannel::TellRunningAgent(const std::string& path, int timeoutMs)
{
    if (path.empty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    char answer = 0;
    const bool taken = socket.waitForConnected(timeoutMs) && socket.write(&kRequest, 1) == 1 &&
                       socket.waitForReadyRead(timeoutMs) && socket.read(&answer, 1) == 1 && answer == kTaken;
    if (!taken)
        zmkLog(LogFailedStep, "The running agent did not answer at %s", path.c_str());
    return taken;
}

std::string CSecondStartChannel::DefaultPath()
{
    const std::string folder = PrivateRuntimeFolder();
    return folder.empty() ? std::string() : folder + "/zemko-agent.show";
}
