// A stack of A4 letters (colour, 200 dpi) from our SANE backend's document feeder, sent as
// a gray fax with every sheet step on as by default, through the scanner's scan thread and
// each page's conversion as the processing loop does it: the peak resident memory of this
// process above its start (the window open, the device ready) and seconds per page. Beside
// it `scanimage --batch` of the same stack, with its peak above its own start: a run that
// opens the same device and scans nothing. One stack per run of this program, so that each
// high-water mark is that stack's own. The orientation worker's own peak (from the line the
// agent logs as it ends the worker) is printed beside the agent's.
//
//   bench_feederstack SHEETS

#include <QComboBox>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <opencv2/imgcodecs.hpp>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "logcapture.h"
#include "pageconverter.h"
#include "peakmemory.h"
#include "scannerrig.h"
#include "scannertestapp.h"
#include "scanwindow.h"
#include "sheetpainter.h"
#include "zemkologger.h"

namespace {

constexpr int kDpi = 200;
constexpr int kPipelineDeadlineMs = 600000;

struct Figures {
    bool measured = false;
    double peakMib = 0;
    double secondsPerPage = -1;
    double scanThreadPerPage = -1;
    double workerPeakMib = -1;
};

// The largest peak of the orientation workers ended while `log` captured; -1 when none ran.
double WorkerPeakMib(const LogCapture& log)
{
    const std::string text = log.Text();
    const std::regex ended("Orientation worker \\d+ [^\\n]*, peak ([0-9.]+) MiB");
    double peak = -1;
    for (auto found = std::sregex_iterator(text.begin(), text.end(), ended); found != std::sregex_iterator(); ++found)
        peak = std::max(peak, std::stod((*found)[1]));
    return peak;
}

std::string FeederConf(const std::string& sheet, int sheets)
{
    return "device feed\nmodel Feeder Stack\ndpi " + std::to_string(kDpi) + "\nresolutions " +
           std::to_string(kDpi) + "\nsheets " + std::to_string(sheets) + " " + sheet + "\n";
}

Figures ThroughScanner(const std::string& sheet, int sheets)
{
    Figures figures;
    ScannerRig rig(FeederConf(sheet, sheets), {"zemkotest"});
    if (!rig.OpenCycle(1, FaxTypeGray))
        return figures;
    rig.Window()->findChild<QComboBox*>("sourceBox")->setCurrentText("ADF");
    QElapsedTimer clock;
    const LogCapture log(LogEvent);
    const PeakMemory peak;
    clock.start();
    {
        PageConverter converter(rig.host, clock);
        if (!rig.Scan())
            return figures;
        const double scanThread = clock.elapsed() / 1000.0;
        if (!PumpUntil([&] { return converter.done >= 0; }, kPipelineDeadlineMs) ||
            converter.converted != size_t(sheets))
            return figures;
        figures.peakMib = peak.AboveStartMib();
        figures.secondsPerPage = converter.done / sheets;
        figures.scanThreadPerPage = scanThread / sheets;
        figures.measured = true;
    }
    // The converting thread has ended, and with it the stack's worker.
    figures.workerPeakMib = WorkerPeakMib(log);
    rig.RemovePages();
    return figures;
}

// The child's peak resident memory in KiB; -1 when it failed.
long ScanimagePeakKb(const std::vector<std::string>& args, double& seconds)
{
    std::vector<char*> argv = {const_cast<char*>("scanimage")};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        execv("/usr/bin/scanimage", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    seconds = clock.elapsed() / 1000.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

Figures WithScanimage(const std::string& folder, int sheets)
{
    Figures figures;
    const std::vector<std::string> device = {"-d", "zemkotest:feed", "--source", "ADF", "--resolution",
                                             std::to_string(kDpi)};
    std::vector<std::string> idle = device;
    idle.push_back("--dont-scan");
    std::vector<std::string> batch = device;
    batch.insert(batch.end(), {"--format=png", "--batch=" + folder + "/page%d.png"});
    double seconds = 0;
    const long startKb = ScanimagePeakKb(idle, seconds);
    const long peakKb = ScanimagePeakKb(batch, seconds);
    for (int page = 1; page <= sheets; ++page)
        std::remove((folder + "/page" + std::to_string(page) + ".png").c_str());
    if (startKb < 0 || peakKb < 0)
        return figures;
    figures.peakMib = (peakKb - startKb) / 1024.0;
    figures.secondsPerPage = seconds / sheets;
    figures.measured = true;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const int sheets = argc == 2 ? std::atoi(argv[1]) : 0;
    if (sheets <= 0) {
        std::fprintf(stderr, "usage: bench_feederstack SHEETS\n");
        return 2;
    }
    ScannerTestApp app(argc, argv);
    const std::string sheet = app.Scratch().File("letter.png");
    SheetPainter painter(kDpi, true);
    cv::imwrite(sheet, painter.Letter(SheetPainter::A4(), 243, 35));
    const Figures ours = ThroughScanner(sheet, sheets);
    const Figures scanimage = WithScanimage(app.Scratch().Path(), sheets);
    std::printf("feeder stack of %d A4 sheets, %d dpi\n", sheets, kDpi);
    std::printf("ours (scan to fax page): peak above start %7.1f MiB, %6.3f s per page (scan thread %.3f s), "
                "orientation worker peak %.1f MiB\n",
                ours.peakMib, ours.secondsPerPage, ours.scanThreadPerPage, ours.workerPeakMib);
    std::printf("scanimage --batch (PNG): peak above start %7.1f MiB, %6.3f s per page\n", scanimage.peakMib,
                scanimage.secondsPerPage);
    return ours.measured && scanimage.measured ? 0 : 1;
}
