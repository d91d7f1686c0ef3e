// The local scanner's row while a network host accepts and never answers: the time until a
// listing names the device on the desk, through the agent's one listing of every backend
// (ended at its deadline) and through a listing of the local backends apart.
//   bench_silenthost [--apart-only]

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "saneclient.h"
#include "saneconfigdir.h"
#include "silenthost.h"
#include "workerprocess.h"

namespace {

constexpr int kListingMs = 30000;

bool Lists(const std::vector<std::string>& names, const std::string& wanted)
{
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

// Seconds until the local device was listed; the whole listing's time when it never was.
double EveryBackendAtOnce(const SaneConfigDir& sane, bool& listed)
{
    sane.MakeCurrent();
    CSaneClient client;
    std::vector<CSaneClient::Device> devices;
    QElapsedTimer clock;
    clock.start();
    client.List(devices);
    const double seconds = clock.elapsed() / 1000.0;
    std::vector<std::string> names;
    for (const CSaneClient::Device& device : devices)
        names.push_back(device.name);
    listed = Lists(names, "zemkotest:desk");
    return seconds;
}

double LocalBackendsApart(const SaneConfigDir& sane, bool& listed)
{
    QElapsedTimer clock;
    clock.start();
    WorkerProcess worker;
    std::vector<WorkerProcess::Device> devices;
    listed = worker.Start({"--backends", "local"}, sane.Environment(), kListingMs) && worker.List(kListingMs, devices);
    const double seconds = clock.elapsed() / 1000.0;
    std::vector<std::string> names;
    for (const WorkerProcess::Device& device : devices)
        names.push_back(device.name);
    listed = listed && Lists(names, "zemkotest:desk");
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    SilentHost host;
    if (!host.Listening())
        return 1;
    SaneConfigDir sane;
    sane.Write({{"desk", {"model Desk Scanner"}}}, {"net", "zemkotest"});
    sane.WriteFile("net.conf", "connect_timeout = 3\n" + host.Address() + "\n");
    bool apartListed = false;
    const double apart = LocalBackendsApart(sane, apartListed);
    std::printf("local backends apart: local row after %.3f s (%s)\n", apart, apartListed ? "listed" : "not listed");
    if (argc > 1 && std::strcmp(argv[1], "--apart-only") == 0)
        return apartListed ? 0 : 1;
    bool onceListed = false;
    const double once = EveryBackendAtOnce(sane, onceListed);
    std::printf("every backend in one listing: local row after %.3f s (%s)\n", once, onceListed ? "listed" : "not listed");
    return apartListed ? 0 : 1;
}
