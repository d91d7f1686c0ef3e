// A 10-sheet stack from the SANE test backend's document feeder at 200 dpi, sent as a
// gray fax: seconds per page through the scanner's scan thread (pages saved and handed to
// processing), with every sheet judged and straightened as by default and with both
// settings off, beside `scanimage --batch` writing the same pages as PNG files.

#include <QComboBox>
#include <QElapsedTimer>
#include <cstdio>
#include <fcntl.h>
#include <opencv2/imgcodecs.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "scannerrig.h"
#include "scannertestapp.h"
#include "scanwindow.h"
#include "zemkosettings.h"

namespace {

// The stack size expected from the feeder. It is the divisor for the times per page and the count
// each scanner run must reach.
constexpr int kSheets = 10;
const char* kFeeder = "Automatic Document Feeder";
// The same resolution and 200 mm area are passed to scanimage below, so both sides scan equal
// pages.
const char* kConf = "number_of_devices 1\ntest-picture \"Color pattern\"\nresolution 200.0\n"
                    "geometry_max 200.0\nbr_x 200.0\nbr_y 200.0\n";

// Gives the seconds for the whole stack, or -1 on failure, in which case pages is left untouched.
double StackThroughScanner(bool prepareSheets, size_t& pages)
{
    ScannerRig rig(kConf);
    // Written before the cycle is opened, so the scan finds them in place.
    WriteSetting(Setting::SkipBlankPages, prepareSheets);
    WriteSetting(Setting::Deskew, prepareSheets);
    if (!rig.OpenCycle(1, FaxTypeGray))
        return -1;
    rig.Window()->findChild<QComboBox*>("sourceBox")->setCurrentText(kFeeder);
    QElapsedTimer clock;
    clock.start();
    if (!rig.Scan())
        return -1;
    // Read before the pages are opened and deleted below, which keeps that work out of the time.
    const double seconds = clock.elapsed() / 1000.0;
    pages = 0;
    for (const CProcessJob& job : rig.host.Jobs()) {
        // Such a job only marks the end and has no page to count.
        if (job.EndsJobOnly())
            continue;
        if (++pages == 1) {
            const cv::Mat page = cv::imread(job.filePath);
            std::printf("page %d x %d pixels\n", page.cols, page.rows);
        }
        std::remove(job.filePath.c_str());
    }
    return seconds;
}

double StackWithScanimage(const std::string& folder)
{
    QElapsedTimer clock;
    // Started before the fork, so the time includes starting scanimage and opening the device.
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        const std::string pattern = "--batch=" + folder + "/page%d.png";
        // Done in the child, so the benchmark's own error output stays connected.
        dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        execl("/usr/bin/scanimage", "scanimage", "-d", "test:0", "--source", kFeeder, "--mode", "Color",
              "--resolution", "200", "-l", "0", "-t", "0", "-x", "200", "-y", "200", "--format=png",
              pattern.c_str(), nullptr);
        // Reached only if execl fails. _exit skips the exit handlers copied from the parent, and
        // 127 makes the parent return -1.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = clock.elapsed() / 1000.0;
    // scanimage numbers batch files from 1.
    for (int page = 1; page <= kSheets; ++page)
        std::remove((folder + "/page" + std::to_string(page) + ".png").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    ScannerTestApp app(argc, argv);
    size_t pages = 0;
    size_t plainPages = 0;
    const double scanner = StackThroughScanner(true, pages);
    const double plain = StackThroughScanner(false, plainPages);
    const double scanimage = StackWithScanimage(app.Scratch().Path());
    std::printf("pages from the feeder:              %zu\n", pages);
    std::printf("scanner (scan thread, PNG pages):   %7.3f s per page\n", scanner / kSheets);
    std::printf("  without blank check and deskew:   %7.3f s per page\n", plain / kSheets);
    std::printf("scanimage --batch (PNG pages):      %7.3f s per page\n", scanimage / kSheets);
    // A sheet dropped as blank would make the time per page look better than it is, so a short
    // stack fails the run.
    const bool complete = pages == size_t(kSheets) && plainPages == size_t(kSheets);
    // A failed run is still printed, as -0.100 s per page, and the exit code reports it.
    return scanner < 0 || plain < 0 || scanimage < 0 || !complete ? 1 : 0;
}
