#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

#include "ipcprotocol.h"

class QSocketNotifier;

// One accepted plug-in connection on the thread's event loop. Requests are assembled
// as their bytes arrive; state records wait in order and are written whenever the
// socket takes them. While records wait, no further request is read, so a client
// sees every answer to a request before its next one is handled. A record that
// stays incomplete, in or out, for kRecordCompletionMs ends the connection.
class CIpcConnection : public QObject
{
    Q_OBJECT

public:
    using RequestHandler = std::function<void(int connection, const IpcRequest& request)>;
    using EndHandler = std::function<void(int connection)>;

    // Takes over `socket`, a non-blocking descriptor whose peer has been checked.
    // `onRequest` may end the connection or run a nested event loop; `onEnded` runs
    // once, when the connection ends of itself.
    CIpcConnection(int number, int socket, RequestHandler onRequest, EndHandler onEnded, QObject* parent);
    ~CIpcConnection() override;
    CIpcConnection(const CIpcConnection&) = delete;
    CIpcConnection& operator=(const CIpcConnection&) = delete;

    void Send(const IpcResponse& record);
    size_t WaitingRecords() const { return m_waiting.size(); }

private:
    enum class Input { Nothing, Partial, Complete, Ended };

    void OnReadable();
    Input Receive();
    void Flush();
    void UpdateNotifiers();
    void End(const char* why);
    void Close();

    const int m_nNumber;
    int m_nSocket;
    QSocketNotifier* m_pReadNotifier;
    QSocketNotifier* m_pWriteNotifier;
    RequestHandler m_onRequest;
    EndHandler m_onEnded;
    IpcRequest m_incoming;
    size_t m_nReceived = 0;
    std::deque<IpcResponse> m_waiting;
    size_t m_nFrontSent = 0;  // bytes of the front record already written
    bool m_bDispatching = false;
    QTimer m_inputDeadline;
    QTimer m_outputDeadline;
};
