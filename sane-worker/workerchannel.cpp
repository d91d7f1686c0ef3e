#include "workerchannel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace {

struct Header {
    uint32_t command;
    int32_t status;
    uint32_t size;
};

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool CWorkerChannel::Send(WorkerCommand command, ScanStatus status, const CWorkerPayload& payload) const
{
    const Header header{uint32_t(command), int32_t(status), uint32_t(payload.Bytes().size())};
    const auto* parts = reinterpret_cast<const unsigned char*>(&header);
    size_t headerLeft = sizeof(header);
    size_t bodyDone = 0;
    const size_t bodySize = payload.Bytes().size();
    while (headerLeft > 0 || bodyDone < bodySize) {
        iovec chunks[2] = {{const_cast<unsigned char*>(parts + sizeof(header) - headerLeft), headerLeft},
                           {const_cast<unsigned char*>(payload.Bytes().data()) + bodyDone, bodySize - bodyDone}};
        msghdr message{};
        message.msg_iov = headerLeft > 0 ? chunks : chunks + 1;
        message.msg_iovlen = headerLeft > 0 ? 2 : 1;
        // A worker that died must not take the agent with it through SIGPIPE.
        const ssize_t sent = sendmsg(m_fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        size_t done = size_t(sent);
        const size_t fromHeader = std::min(done, headerLeft);
        headerLeft -= fromHeader;
        bodyDone += done - fromHeader;
    }
    return true;
}

CWorkerChannel::Received CWorkerChannel::Receive(Message& message, int timeoutMs) const
{
    const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    Header header{};
    Part part = ReadAll(&header, sizeof(header), deadline);
    if (part == Part::Done && header.size > WorkerProtocol::kMaxPayload)
        part = Part::Closed;
    std::vector<unsigned char> body;
    if (part == Part::Done) {
        body.resize(header.size);
        part = ReadAll(body.data(), body.size(), deadline);
    }
    if (part != Part::Done)
        return part == Part::TimedOut ? Received::TimedOut : Received::Closed;
    message.command = WorkerCommand(header.command);
    // A status SANE does not define arrives as an I/O error.
    message.status = header.status >= int32_t(ScanStatus::Good) && header.status <= int32_t(ScanStatus::AccessDenied)
                         ? ScanStatus(header.status)
                         : ScanStatus::IoError;
    message.payload = CWorkerPayload(std::move(body));
    return Received::Message;
}

CWorkerChannel::Part CWorkerChannel::ReadAll(void* target, size_t size, int64_t deadlineMs) const
{
    auto* bytes = static_cast<unsigned char*>(target);
    size_t done = 0;
    while (done < size) {
        const int64_t left = deadlineMs < 0 ? -1 : deadlineMs - NowMs();
        if (deadlineMs >= 0 && left <= 0)
            return Part::TimedOut;
        pollfd watched{m_fd, POLLIN, 0};
        const int ready = poll(&watched, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Part::Closed;
        if (ready == 0)
            continue;
        const ssize_t got = recv(m_fd, bytes + done, size - done, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return Part::Closed;
        done += size_t(got);
    }
    return Part::Done;
}
