// zemko-orientation-worker: the only program of the agent that runs Tesseract, on pages
// whose pixels came from a scanner, which may send anything. The agent starts it with one end
// of a socket pair as descriptor 3 at the first page of a stack to turn, and closes that end
// when the stack's conversion is done.

#include <csignal>

#include "orientationprotocol.h"
#include "orientationservice.h"
#include "workerlifetime.h"

namespace {

// A worker inside Tesseract has this long to notice its channel close before it is ended.
constexpr int kChannelGraceMs = 2000;

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    if (!WorkerLifetime::EndWithAgent(OrientationProtocol::kSocketFd))
        return 1;
    WorkerLifetime::EndWithChannel(OrientationProtocol::kSocketFd, kChannelGraceMs);
    const bool closedByAgent = COrientationService(OrientationProtocol::kSocketFd).Run();
    WorkerLifetime::Release();
    return closedByAgent ? 0 : 1;
}
