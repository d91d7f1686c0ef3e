// A stand-in for the agent in tests of the SANE worker's lifetime: starts a worker, leaves it
// inside a backend call that never returns, prints "worker PID" and waits to be killed.
//   sane_worker_parent list            the worker lists (a backend that hangs in its listing)
//   sane_worker_parent read DEVICE     the worker opens DEVICE, starts a frame and reads

#include <cstdio>
#include <string>
#include <unistd.h>

#include "workerprocess.h"

namespace {

constexpr int kAnswerMs = 10000;

bool LeaveInBackend(WorkerProcess& worker, int argc, char** argv)
{
    const std::string stage = argc > 1 ? argv[1] : "";
    if (stage == "list")
        return worker.Send(WorkerCommand::List, CWorkerPayload());
    if (stage != "read" || argc < 3)
        return false;
    return worker.StartFrame(argv[2], kAnswerMs) && worker.Send(WorkerCommand::Read, CWorkerPayload());
}

} // namespace

int main(int argc, char** argv)
{
    WorkerProcess worker;
    if (!worker.Start({}, {}, kAnswerMs) || !LeaveInBackend(worker, argc, argv)) {
        std::fprintf(stderr, "the worker could not be left inside its backend\n");
        return 1;
    }
    std::printf("worker %d\n", int(worker.Pid()));
    std::fflush(stdout);
    for (;;)
        pause();
}
