#include "workerlifetime.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "zemkologger.h"

namespace {

std::atomic<bool> g_released{false};

} // namespace

namespace WorkerLifetime {

bool EndWithAgent(int channelFd)
{
    ucred agent{};
    socklen_t size = sizeof(agent);
    if (getsockopt(channelFd, SOL_SOCKET, SO_PEERCRED, &agent, &size) != 0) {
        zmkLog(LogError, "The channel of %s names no agent (%i)", program_invocation_short_name, errno);
        return false;
    }
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        zmkLog(LogError, "No parent-death signal for %s (%i)", program_invocation_short_name, errno);
    if (getppid() != agent.pid) {
        zmkLog(LogFailedStep, "The agent %i that started %s is gone", int(agent.pid), program_invocation_short_name);
        return false;
    }
    return true;
}

void EndWithChannel(int channelFd, int graceMs)
{
    std::thread([channelFd, graceMs] {
        pollfd watched{channelFd, POLLRDHUP, 0};
        while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(graceMs));
        if (g_released)
            return;
        zmkLog(LogFailedStep, "The channel of %s has closed; the worker ends", program_invocation_short_name);
        _exit(1);
    }).detach();
}

void Release()
{
    g_released = true;
    prctl(PR_SET_PDEATHSIG, 0);
}

} // namespace WorkerLifetime
