// The local scanner's row while a network host accepts and never answers: the time until a
// listing names the device on the desk, through the agent's device directory (the local
// backends listed apart from the network ones) and through one listing of every backend, as
// the agent listed before (ended at its deadline).
//   bench_silenthost [--apart-only]

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devicedirectory.h"
#include "saneclient.h"
#include "sanetestbed.h"
#include "scannertestapp.h"
#include "silenthost.h"

namespace {

const char kDesk[] = "Desk Scanner";

bool NamesTheDesk(const std::vector<ScanDevice>& devices)
{
    return std::any_of(devices.begin(), devices.end(), [](const ScanDevice& device) { return device.model == kDesk; });
}

// Seconds until the directory lists the local device; the whole listing's when it never does.
double LocalBackendsApart(bool& listed)
{
    QElapsedTimer clock;
    clock.start();
    CDeviceDirectory directory;
    listed = PumpUntil([&] { return NamesTheDesk(directory.Devices()) || !directory.Listing(); }, 60000) &&
             NamesTheDesk(directory.Devices());
    return clock.elapsed() / 1000.0;
}

double EveryBackendAtOnce(bool& listed)
{
    CSaneClient client;
    std::vector<CSaneClient::Device> devices;
    QElapsedTimer clock;
    clock.start();
    client.List(devices);
    listed = std::any_of(devices.begin(), devices.end(),
                         [](const CSaneClient::Device& device) { return device.model == kDesk; });
    return clock.elapsed() / 1000.0;
}

const char* Said(bool listed)
{
    return listed ? "listed" : "not listed";
}

} // namespace

int main(int argc, char** argv)
{
    ScannerTestApp app(argc, argv);
    SilentHost host;
    if (!host.Listening())
        return 1;
    SaneTestbed sane(std::string("device desk\nmodel ") + kDesk + "\n", {"zemkotest", "net"});
    sane.Write("net.conf", "connect_timeout = 3\n" + host.Address() + "\n");
    bool apartListed = false;
    const double apart = LocalBackendsApart(apartListed);
    std::printf("local backends apart: local row after %.3f s (%s)\n", apart, Said(apartListed));
    if (argc > 1 && std::strcmp(argv[1], "--apart-only") == 0)
        return apartListed ? 0 : 1;
    bool onceListed = false;
    const double once = EveryBackendAtOnce(onceListed);
    std::printf("every backend in one listing: local row after %.3f s (%s)\n", once, Said(onceListed));
    return apartListed ? 0 : 1;
}
