#include "recordio.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events` or the deadline passes.
bool WaitReady(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd p = {fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

} // namespace

RecordIoResult ReceiveRecord(int fd, void* buffer, size_t size, int completionMs)
{
    memset(buffer, 0, size);
    char* data = static_cast<char*>(buffer);
    size_t received = 0;
    Clock::time_point deadline;
    while (received < size) {
        ssize_t n = ::recv(fd, data + received, size - received, MSG_DONTWAIT);
        if (n > 0) {
            if (received == 0)
                deadline = Clock::now() + std::chrono::milliseconds(completionMs);
            received += static_cast<size_t>(n);
            continue;
        }
        if (n == 0)
            return RecordIoResult::Closed;
        if (!WouldBlock(errno))
            return errno == ECONNRESET ? RecordIoResult::Closed : RecordIoResult::Failed;
        if (received == 0)
            return RecordIoResult::Nothing;
        if (!WaitReady(fd, POLLIN, deadline))
            return RecordIoResult::Failed;
    }
    return RecordIoResult::Done;
}

RecordIoResult SendRecord(int fd, const void* buffer, size_t size, int completionMs)
{
    const char* data = static_cast<const char*>(buffer);
    size_t sent = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(completionMs);
    while (sent < size) {
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
            return RecordIoResult::Closed;
        if (n < 0 && !WouldBlock(errno))
            return RecordIoResult::Failed;
        if (!WaitReady(fd, POLLOUT, deadline))
            return RecordIoResult::Failed;
    }
    return RecordIoResult::Done;
}
