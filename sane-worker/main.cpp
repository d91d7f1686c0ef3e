// zemko-sane-worker: the only program of the agent that calls SANE. The agent starts it with
// one end of a socket pair as descriptor 3 and kills it when a backend stops answering.

#include <csignal>

#include "saneservice.h"

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    CSaneService(CWorkerChannel(WorkerProtocol::kSocketFd)).Run();
    return 0;
}
