// The remembered scanner's window time while a device listing takes 12 s (a network backend):
// the scan is requested a second after the scanner starts, once as at the very first start
// (no copy of an earlier listing) and once as after a restart (the copy names the scanner);
// prints the seconds from the request until the scan window shows its page.

#include <QElapsedTimer>
#include <cstdio>

#include "scannerrig.h"
#include "scannertestapp.h"
#include "scanwindow.h"
#include "zemkosettings.h"

namespace {

bool Measure(const char* label, const std::vector<CSaneClient::Device>& cached)
{
    ScannerRig rig("device slow\nmodel Slow Lister\nlisting-delay 12000\nresolutions 100\nflatbed blank\n",
                   {"zemkotest"}, cached);
    RememberScanner("Slow Lister");
    PumpUntil([] { return false; }, 1000);
    QElapsedTimer clock;
    clock.start();
    rig.RequestScan(MakeJob(1, FaxTypeColor, 3));
    if (!PumpUntil([&] { return rig.Window()->isVisible(); }, 60000)) {
        std::printf("%s: the scan window never appeared\n", label);
        return false;
    }
    std::printf("remembered scanner, 12 s listing, %s: scan window after %.2f s\n", label, clock.elapsed() / 1000.0);
    rig.Window()->close();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ScannerTestApp app(argc, argv);
    const bool first = Measure("first start", {});
    const bool again = Measure("after a restart", {{"zemkotest:slow", "Zemko", "Slow Lister"}});
    return first && again ? 0 : 1;
}
