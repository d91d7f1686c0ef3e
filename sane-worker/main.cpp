// zemko-sane-worker: the only program of the agent that calls SANE. The agent starts it with
// one end of a socket pair as descriptor 3 and kills it when a backend stops answering.
// `--backends local|network` makes it a listing worker for that group of backends only.

#include <csignal>
#include <cstring>

#include "saneservice.h"
#include "workerlifetime.h"
#include "zemkologger.h"

namespace {

// A worker stuck in a backend has this long to notice its channel close before it is ended.
constexpr int kChannelGraceMs = 2000;

bool ReadGroup(int argc, char** argv, BackendGroup& group)
{
    group = BackendGroup::All;
    if (argc == 1)
        return true;
    return argc == 3 && std::strcmp(argv[1], "--backends") == 0 && BackendGroups::Parse(argv[2], group);
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    BackendGroup group = BackendGroup::All;
    if (!ReadGroup(argc, argv, group)) {
        zmkLog(LogError, "Usage: zemko-sane-worker [--backends local|network]");
        return 2;
    }
    if (!WorkerLifetime::EndWithAgent(WorkerProtocol::kSocketFd))
        return 1;
    WorkerLifetime::EndWithChannel(WorkerProtocol::kSocketFd, kChannelGraceMs);
    CSaneService(CWorkerChannel(WorkerProtocol::kSocketFd), group).Run();
    WorkerLifetime::Release();
    return 0;
}
