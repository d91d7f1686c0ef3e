// A 600 dpi colour scan of the SANE test backend's largest area (200 x 200 mm)
// through the scanner's scan thread, beside scanimage writing the same scan.
// Prints seconds and peak memory of each.

#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "peakmemory.h"
#include "scannerrig.h"
#include "scannertestapp.h"

namespace {

const char* kConf = "number_of_devices 1\nmode Color\ndepth 8\ntest-picture \"Color pattern\"\n"
                    "resolution_min 600.0\nresolution_max 600.0\nresolution 600.0\n"
                    "geometry_max 200.0\nbr_x 200.0\nbr_y 200.0\n";

struct Run {
    double seconds;
    double peakMb;
};

Run ScanThroughScanner(ScannerRig& rig, double& pageMb)
{
    if (!rig.OpenCycle(1, FaxTypeColor))
        return {-1, -1};
    const PeakMemory peak;
    QElapsedTimer clock;
    clock.start();
    if (!rig.Scan() || rig.host.Jobs().size() != 1)
        return {-1, -1};
    const double seconds = clock.elapsed() / 1000.0;
    const double peakMb = peak.AboveStartMib();
    const std::string page = rig.host.Jobs()[0].filePath;
    const std::wstring description = rig.host.ScanStates()[0].description;
    const cv::Mat saved = cv::imread(page);
    std::printf("scanner description: %ls, page %d x %d\n", description.c_str(), saved.cols, saved.rows);
    std::remove(page.c_str());
    pageMb = double(saved.total()) * 3 / 1048576.0;
    return {seconds, peakMb};
}

Run ScanWithScanimage(const std::string& output)
{
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        execl("/usr/bin/scanimage", "scanimage", "-d", "test:0", "--mode", "Color", "--resolution", "600", "-l",
              "0", "-t", "0", "-x", "200", "-y", "200", "--format=png", "-o", output.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = clock.elapsed() / 1000.0;
    std::remove(output.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, -1};
    return {seconds, usage.ru_maxrss / 1024.0};
}

} // namespace

int main(int argc, char** argv)
{
    ScannerTestApp app(argc, argv);

    double pageMb = 0;
    Run scanner{-1, -1};
    {
        ScannerRig rig(kConf);
        scanner = ScanThroughScanner(rig, pageMb);
    }
    const Run scanimage = ScanWithScanimage(app.Scratch().File("scanimage.png"));
    std::printf("page pixel bytes:           %8.1f MB\n", pageMb);
    std::printf("scanner (scan thread, JPEG): %7.2f s, peak memory above idle %8.1f MB (%.2f x page)\n",
                scanner.seconds, scanner.peakMb, scanner.peakMb / pageMb);
    std::printf("scanimage (PNG):             %7.2f s, peak memory (whole process) %8.1f MB\n",
                scanimage.seconds, scanimage.peakMb);
    return scanner.seconds < 0 || scanimage.seconds < 0 ? 1 : 0;
}
