// Benchmark program, not a test: the time from a print request handed to the printer to
// the job completed at the printer, for a three-page document on a private print
// scheduler, beside `lp` of the same sheets as a PDF followed to completion.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>
#include <queue>
#include <thread>
#include <vector>

#include "cupsscheduler.h"
#include "printdialogdriver.h"
#include "recordinghost.h"
#include "tempdir.h"
#include "zemkoprinter.h"

namespace {

using Clock = std::chrono::steady_clock;

const QColor kColours[] = {QColor(20, 60, 220), QColor(30, 180, 60), QColor(220, 40, 40)};

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::queue<std::string> WritePages(const TempDir& dir, int run)
{
    std::queue<std::string> files;
    for (int i = 0; i < 3; ++i) {
        QImage page(1654, 2339, QImage::Format_RGB32);
        page.fill(kColours[i]);
        files.push(dir.File("page" + std::to_string(run) + "-" + std::to_string(i) + ".png"));
        page.save(QString::fromStdString(files.back()), "PNG");
    }
    return files;
}

// The same three pages, one to an A4 sheet, as the document `lp` sends.
std::string WriteDocument(const TempDir& dir)
{
    const std::string path = dir.File("document.pdf");
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int i = 0; i < 3; ++i) {
        if (i)
            writer.newPage();
        QImage page(1654, 2339, QImage::Format_RGB32);
        page.fill(kColours[i]);
        painter.drawImage(painter.window(), page);
    }
    return path;
}

double Agent(const TempDir& dir, int run)
{
    RecordingHost host;
    PrintDialogDriver driver({PrintDialogDriver::AcceptOnQueue("A4")});
    CZemkoPrinter printer(&host, CWorkFolder::Open(dir.Path()));
    const std::queue<std::string> pages = WritePages(dir, run);
    const Clock::time_point started = Clock::now();
    std::thread([&] { printer.PrintImages(1, pages); }).join();
    while (host.PrintStates().empty())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (host.PrintStates().front().state != 3) {
        std::fprintf(stderr, "the agent's job ended in state %d\n", host.PrintStates().front().state);
        std::exit(1);
    }
    return Seconds(started);
}

ipp_jstate_t JobState(int id)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "A4", 0, CUPS_WHICHJOBS_ALL);
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == id)
            state = jobs[i].state;
    cupsFreeJobs(count, jobs);
    return state;
}

double Lp(const std::string& document)
{
    const Clock::time_point started = Clock::now();
    const int id = cupsPrintFile("A4", document.c_str(), "lp", 0, nullptr);
    if (id == 0) {
        std::fprintf(stderr, "lp: %s\n", cupsLastErrorString());
        std::exit(1);
    }
    while (JobState(id) < IPP_JSTATE_CANCELED)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Seconds(started);
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    CupsScheduler scheduler;
    const std::string server = scheduler.Start();
    if (server.empty() || (setenv("CUPS_SERVER", server.c_str(), 1), !scheduler.AddQueue("A4", "A4")) ||
        !scheduler.SetDefault("A4")) {
        std::fprintf(stderr, "the print scheduler did not start\n%s", scheduler.Log().c_str());
        return 1;
    }
    Q_INIT_RESOURCE(res);
    QApplication app(argc, argv);
    TempDir work;
    const std::string document = WriteDocument(work);
    std::vector<double> ours, peer;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(Agent(work, run));
        peer.push_back(Lp(document));
    }
    std::printf("agent (3 pages, request to completed): %.3f s\n", Median(ours));
    std::printf("lp (same 3 sheets as PDF, to completed): %.3f s\n", Median(peer));
    return 0;
}
