/*
 * Turns a byte stream into length-prefixed messages and back. Next alternates between TakeFrame,
 * which cuts one message from the buffer, and Fill, which waits for input and appends one chunk to
 * it. Write builds a whole frame first and sends it under a lock, so frames from several threads
 * do not mix.
 */
#include "nativechannel.h"

#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "zemkologger.h"

namespace {

constexpr size_t kLengthSize = sizeof(uint32_t);
constexpr size_t kReadChunk = 64 * 1024;

} // namespace

CNativeChannel::CNativeChannel(int inFd, int outFd) : m_nIn(inFd), m_nOut(outFd), m_nSkip(0), m_bEnded(false)
{
}

CNativeChannel::Input CNativeChannel::Next(QByteArray& message, int timeoutMs)
{
    for (;;) {
        Input result;
        // Tried before polling, so two ordinary messages that arrived in one chunk come out in two
        // calls without waiting for more input.
        if (TakeFrame(message, result))
            return result;
        if (m_bEnded)
            return Input::Closed;
        if (!Fill(timeoutMs))
            return m_bEnded ? Input::Closed : Input::Timeout;
    }
}

bool CNativeChannel::TakeFrame(QByteArray& message, Input& result)
{
    if (m_nSkip > 0) {
        // The minimum drops only bytes of the oversized message: with 100 to skip and 160
        // buffered, the last 60 stay, as they belong to what follows.
        size_t dropped = std::min<uint64_t>(m_nSkip, static_cast<uint64_t>(m_buffer.size()));
        m_buffer.remove(0, static_cast<int>(dropped));
        m_nSkip -= dropped;
        return false;
    }
    if (static_cast<size_t>(m_buffer.size()) < kLengthSize)
        return false;
    uint32_t length;
    memcpy(&length, m_buffer.constData(), kLengthSize);
    if (length == 0) {
        m_buffer.remove(0, kLengthSize);
        result = Input::Empty;
        return true;
    }
    // Checked as soon as the four length bytes are there, so an oversized body is never collected
    // in the buffer and the casts to int below cannot overflow.
    if (length > kMaxMessage) {
        m_buffer.remove(0, kLengthSize);
        m_nSkip = length;
        result = Input::TooLarge;
        return true;
    }
    // A length of 5 needs 9 buffered bytes; until then the prefix stays in place and is read again
    // after the next Fill.
    if (static_cast<size_t>(m_buffer.size()) < kLengthSize + length)
        return false;
    message = m_buffer.mid(kLengthSize, static_cast<int>(length));
    m_buffer.remove(0, static_cast<int>(kLengthSize + length));
    result = Input::Message;
    return true;
}

// Reads what is waiting; false when nothing came within the wait or the input ended.
bool CNativeChannel::Fill(int timeoutMs)
{
    struct pollfd input = {m_nIn, POLLIN, 0};
    int n = poll(&input, 1, timeoutMs);
    if (n == 0)
        return false;
    if (n < 0) {
        // An interrupted wait leaves m_bEnded unset, so Next reports it as Timeout.
        if (errno == EINTR)
            return false;
        zmkLog(LogError, "poll on the browser's input has failed err = %d", errno);
        m_bEnded = true;
        return false;
    }
    char chunk[kReadChunk];
    ssize_t got = read(m_nIn, chunk, sizeof(chunk));
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    if (got <= 0) {
        m_bEnded = true;
        return false;
    }
    m_buffer.append(chunk, static_cast<int>(got));
    return true;
}

bool CNativeChannel::Write(const QJsonObject& message)
{
    QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (static_cast<uint64_t>(body.size()) > kMaxMessage) {
        zmkLog(LogFailedStep, "A message of %d bytes for the browser is over the limit", body.size());
        QJsonObject error{{"type", "error"}, {"message", "reply too large"}};
        body = QJsonDocument(error).toJson(QJsonDocument::Compact);
    }
    uint32_t length = static_cast<uint32_t>(body.size());
    QByteArray frame(reinterpret_cast<const char*>(&length), kLengthSize);
    frame.append(body);
    // Held for the whole frame, since write may take it in pieces and another thread's bytes must
    // not land between them.
    std::lock_guard<std::mutex> guard(m_writeLock);
    return WriteAll(frame);
}

bool CNativeChannel::WriteAll(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        // The host's main ignores SIGPIPE, so a browser that has gone shows up here as a failed
        // write instead of ending the process.
        ssize_t n = write(m_nOut, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            zmkLog(LogFailedStep, "write to the browser has failed err = %d", errno);
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
