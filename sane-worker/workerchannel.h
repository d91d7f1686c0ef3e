#pragma once

#include <cstdint>

#include "scanstatus.h"
#include "workerpayload.h"
#include "workerprotocol.h"

// One end of the agent's socket pair with its worker: whole messages out, whole messages in
// within a deadline. A message is a header (command, status, payload length) and its payload.
class CWorkerChannel
{
public:
    enum class Received { Message, TimedOut, Closed };

    struct Message {
        WorkerCommand command = WorkerCommand::Hello;
        ScanStatus status = ScanStatus::Good;
        CWorkerPayload payload;
    };

    explicit CWorkerChannel(int fd) : m_fd(fd) {}

    // False when the other end has gone.
    bool Send(WorkerCommand command, ScanStatus status, const CWorkerPayload& payload) const;
    // `timeoutMs` < 0 waits for ever; Closed also covers a malformed message.
    Received Receive(Message& message, int timeoutMs) const;
    int Fd() const { return m_fd; }

private:
    enum class Part { Done, TimedOut, Closed };
    Part ReadAll(void* target, size_t size, int64_t deadlineMs) const;

    int m_fd;
};
