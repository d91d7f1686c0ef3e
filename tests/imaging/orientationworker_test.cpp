#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childprocess.h"
#include "logcapture.h"
#include "orientationprotocol.h"
#include "orientationworker.h"
#include "recordio.h"
#include "sheetpainter.h"
#include "sheetpreparer.h"
#include "tempdir.h"
#include "zemkologger.h"

// Tesseract runs in zemko-orientation-worker. A worker that is killed, missing or silent
// costs the stack its turning, never the stack: its sheets stay as read and one line says
// why. A request that does not add up is answered "unsure" and ends the worker.
namespace {

constexpr int kDpi = 150;
constexpr int kSilentDeadlineMs = 300;
constexpr int kEndMs = 5000;

struct ConversionSteps {
    bool darkenFaintText = false;
    bool deskew = false;
    bool turnUpright = true;
};

// The PID of each worker started while `log` captured.
std::vector<pid_t> StartedWorkers(const LogCapture& log)
{
    std::vector<pid_t> pids;
    const std::string text = log.Text();
    const std::regex started("Orientation worker (\\d+) started");
    for (auto found = std::sregex_iterator(text.begin(), text.end(), started); found != std::sregex_iterator(); ++found)
        pids.push_back(pid_t(std::stoi((*found)[1])));
    return pids;
}

bool Gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

struct FaultCase {
    const char* name;
    // Sets the fault up before the stack; `dir` holds what it needs.
    std::function<void(const TempDir& dir)> arrange;
    bool firstPageTurned;  // the worker answers the first page before the fault
    const char* line;      // in the one line that says why the sheets stay as read
};

void PrintTo(const FaultCase& fault, std::ostream* os)
{
    *os << fault.name;
}

const FaultCase kFaults[] = {
    {"KilledMidStack", [](const TempDir&) {}, true, "ended by signal 9 without an answer"},
    {"Absent",
     [](const TempDir& dir) { setenv("ZEMKO_ORIENTATION_WORKER_PATH", dir.File("missing-worker").c_str(), 1); },
     false, "could not be started"},
    // Accepts its channel and never answers.
    {"Silent",
     [](const TempDir& dir) {
         const std::string program = dir.File("silent-worker");
         std::ofstream(program) << "#!/bin/sh\nexec sleep 30\n";
         chmod(program.c_str(), 0700);
         setenv("ZEMKO_ORIENTATION_WORKER_PATH", program.c_str(), 1);
         setenv("ZEMKO_ORIENTATION_DEADLINE_MS", std::to_string(kSilentDeadlineMs).c_str(), 1);
     },
     false, "gave no answer within 300 ms"},
};

class OrientationWorkerFault : public testing::TestWithParam<FaultCase>
{
protected:
    void TearDown() override
    {
        unsetenv("ZEMKO_ORIENTATION_WORKER_PATH");
        unsetenv("ZEMKO_ORIENTATION_DEADLINE_MS");
        CSheetPreparer::EndConversionOfStack();
    }
};

// A sheet of text fed turned by `quarters`, prepared as a page of the converting thread's stack.
struct Page {
    cv::Mat upright;
    cv::Mat fed;
};

Page TextPage(int quarters, uint64_t seed)
{
    SheetPainter painter(kDpi, false, seed);
    Page page;
    page.upright = painter.Letter(quarters % 2 ? SheetPainter::A5Landscape() : SheetPainter::A4(), 243, 35);
    page.fed = SheetPainter::QuarterTurned(page.upright, quarters);
    return page;
}

} // namespace

TEST_P(OrientationWorkerFault, TheStackGoesOnAsReadWithOneLine)
{
    const FaultCase& fault = GetParam();
    TempDir dir;
    fault.arrange(dir);
    const Page pages[] = {TextPage(2, 21), TextPage(1, 22), TextPage(2, 23)};
    LogCapture log(LogEvent);
    for (size_t n = 0; n < std::size(pages); ++n) {
        SCOPED_TRACE("page " + std::to_string(n + 1));
        cv::Mat sheet = pages[n].fed.clone();
        const bool turned = n == 0 && fault.firstPageTurned;
        EXPECT_EQ(CSheetPreparer::ForConversion(ConversionSteps()).Prepare(sheet, kDpi),
                  turned ? CSheetPreparer::Outcome::Changed : CSheetPreparer::Outcome::AsRead);
        EXPECT_TRUE(SheetPainter::Identical(sheet, turned ? pages[n].upright : pages[n].fed));
        const std::vector<pid_t> workers = StartedWorkers(log);
        if (n == 0 && fault.firstPageTurned && workers.size() == 1) {
            ASSERT_EQ(::kill(workers[0], SIGKILL), 0);
        }
    }
    EXPECT_EQ(log.Count(LogFailedStep, "sheets stay as read"), 1) << log.Text();
    EXPECT_EQ(log.Count(LogFailedStep, fault.line), 1) << log.Text();
    // No second worker for the rest of the stack; the one that failed is reaped.
    const std::vector<pid_t> workers = StartedWorkers(log);
    EXPECT_LE(workers.size(), 1u) << log.Text();
    for (pid_t worker : workers)
        EXPECT_TRUE(Gone(worker)) << "worker " << worker;
}

INSTANTIATE_TEST_SUITE_P(Faults, OrientationWorkerFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// The next stack starts a worker of its own and turns its sheets again.
TEST(OrientationWorkerFault, TheNextStackTurnsAgain)
{
    setenv("ZEMKO_ORIENTATION_WORKER_PATH", "/nonexistent/zemko-orientation-worker", 1);
    const Page page = TextPage(2, 24);
    cv::Mat sheet = page.fed.clone();
    EXPECT_EQ(CSheetPreparer::ForConversion(ConversionSteps()).Prepare(sheet, kDpi), CSheetPreparer::Outcome::AsRead);
    CSheetPreparer::EndConversionOfStack();
    unsetenv("ZEMKO_ORIENTATION_WORKER_PATH");
    sheet = page.fed.clone();
    EXPECT_EQ(CSheetPreparer::ForConversion(ConversionSteps()).Prepare(sheet, kDpi), CSheetPreparer::Outcome::Changed);
    EXPECT_TRUE(SheetPainter::Identical(sheet, page.upright));
    CSheetPreparer::EndConversionOfStack();
}

namespace {

// The worker of this build, spoken to as the agent does, byte by byte.
class RawWorker
{
public:
    RawWorker() { m_error = COrientationWorker::Spawn(ZEMKO_ORIENTATION_WORKER_BUILT, m_pid, m_fd); }
    ~RawWorker()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_error == 0; }
    bool Send(const void* data, size_t size) const { return SendRecord(m_fd, data, size) == RecordIoResult::Done; }
    void EndSending() const { shutdown(m_fd, SHUT_WR); }
    // The answer within `timeoutMs`; RecordIoResult::Closed when the worker closed instead.
    RecordIoResult Receive(int32_t& answer, int timeoutMs) const
    {
        pollfd watched{m_fd, POLLIN, 0};
        if (poll(&watched, 1, timeoutMs) <= 0)
            return RecordIoResult::Nothing;
        return ReceiveRecord(m_fd, &answer, sizeof(answer));
    }
    // Its wait status once it has ended within `timeoutMs`; -1 when it runs on.
    int Ended(int timeoutMs)
    {
        int status = -1;
        if (!WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeoutMs))
            return -1;
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    int m_error = 0;
};

struct MalformedCase {
    const char* name;
    OrientationRequest request;
    size_t pixelsSent;
    bool answered;  // "unsure" before the worker ends; a request broken off gets no answer
};

void PrintTo(const MalformedCase& malformed, std::ostream* os)
{
    *os << malformed.name;
}

const MalformedCase kMalformed[] = {
    {"PixelsOneShortOfTheSize", {100, 100, 150, 9999}, 9999, true},
    {"PixelsOneBeyondTheSize", {100, 100, 150, 10001}, 10001, true},
    {"NoPixels", {0, 0, 150, 0}, 0, true},
    {"NegativeSides", {-100, -100, 150, 10000}, 0, true},
    {"SideLongerThanAnyPaper", {20000, 10, 150, 200000}, 0, true},
    {"SizeThatWrapsAround", {65536, 65536, 150, 0}, 0, true},
    {"FinerThan150Dpi", {100, 100, 300, 10000}, 0, true},
    {"NoDpi", {100, 100, 0, 10000}, 0, true},
    {"PixelsBrokenOff", {100, 100, 150, 10000}, 5000, false},
};

class OrientationWorkerRequest : public testing::TestWithParam<MalformedCase>
{
};

} // namespace

TEST_P(OrientationWorkerRequest, MalformedIsAnsweredUnsureAndEndsTheWorker)
{
    const MalformedCase& malformed = GetParam();
    RawWorker worker;
    ASSERT_TRUE(worker.Started());
    const std::vector<unsigned char> pixels(malformed.pixelsSent, 255);
    ASSERT_TRUE(worker.Send(&malformed.request, sizeof(malformed.request)));
    if (!pixels.empty())
        worker.Send(pixels.data(), pixels.size());
    if (!malformed.answered)
        worker.EndSending();
    int32_t answer = 0;
    if (malformed.answered) {
        ASSERT_EQ(worker.Receive(answer, kEndMs), RecordIoResult::Done);
        EXPECT_EQ(answer, OrientationProtocol::kUnsure);
    }
    EXPECT_EQ(worker.Receive(answer, kEndMs), RecordIoResult::Closed) << "nothing more is read or answered";
    const int status = worker.Ended(kEndMs);
    ASSERT_NE(status, -1) << "the worker ends";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "no crash: status " << status;
}

INSTANTIATE_TEST_SUITE_P(Malformed, OrientationWorkerRequest, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// A page that adds up is answered and the worker waits for the next; the channel's end ends it cleanly.
TEST(OrientationWorkerRequest, APageThatAddsUpIsAnsweredAndTheWorkerStays)
{
    RawWorker worker;
    ASSERT_TRUE(worker.Started());
    const cv::Mat page = TextPage(2, 25).fed;
    const OrientationRequest request{page.cols, page.rows, kDpi, int32_t(page.total())};
    ASSERT_TRUE(worker.Send(&request, sizeof(request)));
    ASSERT_TRUE(worker.Send(page.data, page.total()));
    int32_t answer = OrientationProtocol::kUnsure;
    ASSERT_EQ(worker.Receive(answer, kEndMs), RecordIoResult::Done);
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(worker.Ended(0), -1) << "it waits for the next page";
    worker.EndSending();
    const int status = worker.Ended(kEndMs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
