#include "ipcconnection.h"

#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "recordio.h"
#include "zemkologger.h"

namespace {

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

void ArmDeadline(QTimer& deadline, bool armed)
{
    if (!armed)
        deadline.stop();
    else if (!deadline.isActive())
        deadline.start();
}

} // namespace

CIpcConnection::CIpcConnection(int number, int socket, RequestHandler onRequest, EndHandler onEnded, QObject* parent)
    : QObject(parent),
      m_nNumber(number),
      m_nSocket(socket),
      m_pReadNotifier(new QSocketNotifier(socket, QSocketNotifier::Read, this)),
      m_pWriteNotifier(new QSocketNotifier(socket, QSocketNotifier::Write, this)),
      m_onRequest(std::move(onRequest)),
      m_onEnded(std::move(onEnded)),
      m_incoming(InitIpcRequest()),
      m_inputDeadline(this),
      m_outputDeadline(this)
{
    m_pWriteNotifier->setEnabled(false);
    connect(m_pReadNotifier, &QSocketNotifier::activated, this, &CIpcConnection::OnReadable);
    connect(m_pWriteNotifier, &QSocketNotifier::activated, this, &CIpcConnection::Flush);
    for (QTimer* deadline : {&m_inputDeadline, &m_outputDeadline}) {
        deadline->setSingleShot(true);
        deadline->setInterval(kRecordCompletionMs);
    }
    connect(&m_inputDeadline, &QTimer::timeout, this, [this] { End("a request stayed incomplete"); });
    connect(&m_outputDeadline, &QTimer::timeout, this, [this] { End("the client takes no records"); });
}

CIpcConnection::~CIpcConnection()
{
    Close();
}

// One request at most per call: the notifier calls again while bytes wait.
void CIpcConnection::OnReadable()
{
    const Input input = Receive();
    if (input == Input::Ended) {
        End("the client has closed");
        return;
    }
    // The rest of a request has its time from the request's first byte on.
    ArmDeadline(m_inputDeadline, m_nReceived > 0 && input != Input::Complete);
    if (input != Input::Complete)
        return;
    const IpcRequest request = m_incoming;
    m_incoming = InitIpcRequest();
    m_nReceived = 0;
    // The handler may run an event loop, in which this connection may end and go.
    m_bDispatching = true;
    UpdateNotifiers();
    const QPointer<CIpcConnection> alive(this);
    m_onRequest(m_nNumber, request);
    if (!alive)
        return;
    m_bDispatching = false;
    UpdateNotifiers();
}

CIpcConnection::Input CIpcConnection::Receive()
{
    char* into = reinterpret_cast<char*>(&m_incoming) + m_nReceived;
    const ssize_t n = recv(m_nSocket, into, sizeof(m_incoming) - m_nReceived, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && !WouldBlock(errno)))
        return Input::Ended;
    if (n < 0)
        return Input::Nothing;
    m_nReceived += static_cast<size_t>(n);
    return m_nReceived == sizeof(m_incoming) ? Input::Complete : Input::Partial;
}

void CIpcConnection::Send(const IpcResponse& record)
{
    if (m_nSocket < 0)
        return;
    m_waiting.push_back(record);
    Flush();
}

void CIpcConnection::Flush()
{
    while (!m_waiting.empty()) {
        const char* from = reinterpret_cast<const char*>(&m_waiting.front()) + m_nFrontSent;
        const ssize_t n = send(m_nSocket, from, sizeof(IpcResponse) - m_nFrontSent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && WouldBlock(errno))
            break;
        if (n <= 0) {
            zmkLog(LogTrace, "send has failed errno = %i", errno);
            End("a record cannot be sent");
            return;
        }
        m_outputDeadline.stop();
        m_nFrontSent += static_cast<size_t>(n);
        if (m_nFrontSent == sizeof(IpcResponse)) {
            m_waiting.pop_front();
            m_nFrontSent = 0;
        }
    }
    ArmDeadline(m_outputDeadline, !m_waiting.empty());
    UpdateNotifiers();
}

void CIpcConnection::UpdateNotifiers()
{
    if (m_nSocket < 0)
        return;
    m_pWriteNotifier->setEnabled(!m_waiting.empty());
    m_pReadNotifier->setEnabled(m_waiting.empty() && !m_bDispatching);
}

void CIpcConnection::End(const char* why)
{
    if (m_nSocket < 0)
        return;
    zmkLog(LogTrace, "Connection %i ends: %s", m_nNumber, why);
    Close();
    m_onEnded(m_nNumber);
}

void CIpcConnection::Close()
{
    if (m_nSocket < 0)
        return;
    m_pReadNotifier->setEnabled(false);
    m_pWriteNotifier->setEnabled(false);
    m_inputDeadline.stop();
    m_outputDeadline.stop();
    close(m_nSocket);
    m_nSocket = -1;
    m_waiting.clear();
}
