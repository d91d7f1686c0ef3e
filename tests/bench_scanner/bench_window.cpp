// The remembered scanner's window time while a device listing takes 12 s (a network backend):
// the scan is requested a second after the scanner starts; prints the seconds from the request
// until the scan window shows its page.

#include <QElapsedTimer>
#include <cstdio>

#include "scannerrig.h"
#include "scannertestapp.h"
#include "scanwindow.h"
#include "zemkosettings.h"

int main(int argc, char** argv)
{
    ScannerTestApp app(argc, argv);
    ScannerRig rig("device slow\nmodel Slow Lister\nlisting-delay 12000\nresolutions 100\nflatbed blank\n",
                   {"zemkotest"});
    RememberScanner("Slow Lister");
    PumpUntil([] { return false; }, 1000);
    QElapsedTimer clock;
    clock.start();
    rig.RequestScan(MakeJob(1, FaxTypeColor, 3));
    if (!PumpUntil([&] { return rig.Window()->isVisible(); }, 60000)) {
        std::printf("the scan window never appeared\n");
        return 1;
    }
    std::printf("remembered scanner, 12 s listing: scan window after %.2f s\n", clock.elapsed() / 1000.0);
    rig.Window()->close();
    return 0;
}
