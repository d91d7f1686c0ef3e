#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <cstdint>
#include <mutex>

// The browser's native messaging framing: each message is a 32-bit length in
// native byte order followed by that many bytes of UTF-8 JSON. Reading happens on
// one thread; writing is safe from any thread.
class CNativeChannel
{
public:
    // Messages in either direction may not be larger than this.
    static constexpr uint32_t kMaxMessage = 1024 * 1024;

    enum class Input {
        Message,   // a whole message is in `message`
        Empty,     // a message of length 0
        TooLarge,  // a message over the limit; its bytes are skipped as they arrive
        Timeout,   // nothing complete within the wait
        Closed,    // the input has ended (a message cut short included)
    };

    CNativeChannel(int inFd, int outFd);

    // Waits up to `timeoutMs` (-1: no limit) for the next message.
    Input Next(QByteArray& message, int timeoutMs);

    // Sends one message; a message over the limit is replaced by an error reply.
    // False when the output is gone.
    bool Write(const QJsonObject& message);

private:
    bool TakeFrame(QByteArray& message, Input& result);
    bool Fill(int timeoutMs);
    bool WriteAll(const QByteArray& bytes);

    int m_nIn;
    int m_nOut;
    QByteArray m_buffer;      // bytes read and not yet taken
    uint64_t m_nSkip;         // bytes of an oversized message still to drop
    bool m_bEnded;
    std::mutex m_writeLock;
};
