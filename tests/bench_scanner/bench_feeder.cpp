// A 10-sheet stack from the SANE test backend's document feeder at 200 dpi, sent as a
// gray fax, with every sheet step on as by default, with the blank check and deskew only
// (darkening and turning upright off) and with all of them off: seconds per page through
// the scanner's scan thread (pages saved and handed to processing) and pages per minute
// through the whole pipeline (each page converted into its fax page, as the processing
// loop does, while the next sheet is scanned), beside `scanimage --batch` writing the
// same pages as PNG files.

#include <QComboBox>
#include <QElapsedTimer>
#include <cstdio>
#include <fcntl.h>
#include <opencv2/imgcodecs.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "pageconverter.h"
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

struct StackTimes {
    double scanThread = -1;  // seconds until the scanner's cycle is over
    double pipeline = -1;    // seconds until the last page is converted
    size_t pages = 0;
};

// `judge`: the blank check and deskew; `change`: darkening and turning upright.
StackTimes StackThroughScanner(bool judge, bool change)
{
    StackTimes times;
    ScannerRig rig(kConf);
    WriteSetting(Setting::SkipBlankPages, judge);
    WriteSetting(Setting::Deskew, judge);
    WriteSetting(Setting::RotateUpright, change);
    WriteSetting(Setting::DarkenFaintText, change);
    if (!rig.OpenCycle(1, FaxTypeGray))
        return times;
    rig.Window()->findChild<QComboBox*>("sourceBox")->setCurrentText(kFeeder);
    QElapsedTimer clock;
    clock.start();
    {
        PageConverter converter(rig.host, clock);
        if (!rig.Scan())
            return times;
        times.scanThread = clock.elapsed() / 1000.0;
        // The converter ends at the job's end, which follows a complete stack.
        while (converter.done < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        times.pipeline = converter.converted == size_t(kSheets) ? converter.done.load() : -1;
    }
    for (const CProcessJob& job : rig.host.Jobs()) {
        if (job.EndsJobOnly())
            continue;
        if (++times.pages == 1) {
            const cv::Mat page = cv::imread(job.filePath);
            std::printf("page %d x %d pixels\n", page.cols, page.rows);
        }
        std::remove(job.filePath.c_str());
    }
    return times;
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
    const StackTimes on = StackThroughScanner(true, true);
    const StackTimes judged = StackThroughScanner(true, false);
    const StackTimes off = StackThroughScanner(false, false);
    const double scanimage = StackWithScanimage(app.Scratch().Path());
    std::printf("pages from the feeder:              %zu\n", on.pages);
    std::printf("scanner (scan thread, PNG pages):   %7.3f s per page\n", on.scanThread / kSheets);
    std::printf("  blank check and deskew only:      %7.3f s per page\n", judged.scanThread / kSheets);
    std::printf("  with every sheet step off:        %7.3f s per page\n", off.scanThread / kSheets);
    std::printf("scan to fax page (pipeline):        %7.1f pages per minute\n", 60.0 * kSheets / on.pipeline);
    std::printf("  blank check and deskew only:      %7.1f pages per minute\n", 60.0 * kSheets / judged.pipeline);
    std::printf("  with every sheet step off:        %7.1f pages per minute\n", 60.0 * kSheets / off.pipeline);
    std::printf("scanimage --batch (PNG pages):      %7.3f s per page\n", scanimage / kSheets);
    bool complete = true;
    bool timed = true;
    for (const StackTimes& times : {on, judged, off}) {
        complete = complete && times.pages == size_t(kSheets);
        timed = timed && times.scanThread > 0 && times.pipeline > 0;
    }
    return !timed || scanimage < 0 || !complete ? 1 : 0;
}
