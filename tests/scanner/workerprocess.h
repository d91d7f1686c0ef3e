#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "workerchannel.h"

// zemko-sane-worker started as the agent starts it, with one end of a socket pair as its
// descriptor 3, for tests that speak the worker's protocol themselves. Killed by its id and
// reaped when the object goes away.
class WorkerProcess
{
public:
    struct Device {
        std::string name;
        std::string vendor;
        std::string model;
    };

    WorkerProcess() = default;
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // `env` entries ("NAME=value") are added to this process's environment; true once the
    // worker has said hello within `timeoutMs`.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeoutMs);
    // Starts it without waiting for its hello.
    bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env);

    // One command and its answer; false when none came within `timeoutMs`.
    bool Call(WorkerCommand command, const CWorkerPayload& request, int timeoutMs, CWorkerChannel::Message& answer);
    // The devices of a listing that answered ScanStatus::Good within `timeoutMs`.
    bool List(int timeoutMs, std::vector<Device>& devices);
    // Opens `device` and starts a frame, each answered ScanStatus::Good within `timeoutMs`.
    bool StartFrame(const std::string& device, int timeoutMs);
    // Sends a command without waiting for its answer.
    bool Send(WorkerCommand command, const CWorkerPayload& request);
    CWorkerChannel::Received Receive(CWorkerChannel::Message& answer, int timeoutMs);

    void CloseChannel();
    pid_t Pid() const { return m_pid; }
    // True once the worker has ended, reaped, within `timeoutMs`; its raw wait status in `status`.
    bool WaitEnded(int timeoutMs, int* status = nullptr);

    // The worker program of this build.
    static std::string Program();

private:
    int m_fd = -1;
    pid_t m_pid = -1;
};

// Waits for a process this one reaps (a child, or an orphan it has adopted as a subreaper).
bool WaitReaped(pid_t pid, int timeoutMs, int* status = nullptr);
