#include "orientationworker.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "orientationprotocol.h"
#include "recordio.h"
#include "workerspawn.h"
#include "zemkologger.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tesseract answers a page in well under a second, its data loaded in some 50 ms.
constexpr int kDefaultDeadlineMs = 5000;

std::string WorkerPath()
{
    const char* path = std::getenv("ZEMKO_ORIENTATION_WORKER_PATH");
    if (path && *path)
        return path;
    return access(ZEMKO_ORIENTATION_WORKER_PATH, X_OK) == 0 ? ZEMKO_ORIENTATION_WORKER_PATH
                                                              : ZEMKO_ORIENTATION_WORKER_BUILT;
}

int DeadlineMs()
{
    const char* deadline = std::getenv("ZEMKO_ORIENTATION_DEADLINE_MS");
    return deadline && std::atoi(deadline) > 0 ? std::atoi(deadline) : kDefaultDeadlineMs;
}

int MsLeft(Clock::time_point deadline)
{
    return int(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

bool AwaitAnswer(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd watched{fd, POLLIN, 0};
        const int ready = poll(&watched, 1, MsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// The worker's own high-water mark of resident memory (VmHWM), while it still runs; -1 when
// it has gone. Its rusage would not do: a spawned child starts in the agent's memory.
long PeakResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

std::string HowItEnded(int status)
{
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

} // namespace

int COrientationWorker::Spawn(const std::string& program, pid_t& pid, int& channel)
{
    return SpawnWorker(program, "zemko-orientation-worker", {}, OrientationProtocol::kSocketFd, pid, channel);
}

std::unique_ptr<COrientationWorker> COrientationWorker::Start()
{
    const std::string program = WorkerPath();
    pid_t pid = -1;
    int channel = -1;
    if (const int error = Spawn(program, pid, channel)) {
        zmkLog(LogFailedStep, "The orientation worker %s could not be started (%i): sheets stay as read",
               program.c_str(), error);
        return nullptr;
    }
    zmkLog(LogEvent, "Orientation worker %i started", int(pid));
    return std::unique_ptr<COrientationWorker>(new COrientationWorker(pid, channel));
}

COrientationWorker::COrientationWorker(pid_t pid, int fd) : m_pid(pid), m_fd(fd), m_deadlineMs(DeadlineMs()) {}

COrientationWorker::~COrientationWorker()
{
    if (m_pid > 0)
        End(false);
}

std::optional<int> COrientationWorker::QuarterTurnsToUpright(const cv::Mat& gray, int dpi)
{
    const cv::Mat rows = gray.isContinuous() ? gray : gray.clone();
    const OrientationRequest request{rows.cols, rows.rows, dpi, int32_t(rows.total())};
    // A page the worker would refuse (a sheet longer than any paper) is left as read.
    if (!OrientationProtocol::Acceptable(request))
        return OrientationProtocol::kUnsure;
    int32_t answer = OrientationProtocol::kUnsure;
    const Exchange exchange = Ask(request, rows.data, answer);
    if (exchange == Exchange::Answered && answer >= OrientationProtocol::kUnsure && answer <= 3)
        return answer;
    const pid_t pid = m_pid;
    // A worker that closed its end is ending on its own; its own end tells why.
    const std::string ended = End(exchange != Exchange::Ended);
    if (exchange == Exchange::TimedOut)
        zmkLog(LogFailedStep, "The orientation worker %i gave no answer within %i ms: sheets stay as read", int(pid),
               m_deadlineMs);
    else if (answer == OrientationProtocol::kNoModel)
        zmkLog(LogFailedStep, "The orientation worker %i found no orientation data: sheets stay as read", int(pid));
    else
        zmkLog(LogFailedStep, "The orientation worker %i %s without an answer: sheets stay as read", int(pid),
               ended.c_str());
    return std::nullopt;
}

COrientationWorker::Exchange COrientationWorker::Ask(const OrientationRequest& request, const unsigned char* gray,
                                                     int32_t& answer) const
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_deadlineMs);
    const auto failed = [](RecordIoResult result) {
        return result == RecordIoResult::Closed ? Exchange::Ended : Exchange::TimedOut;
    };
    RecordIoResult sent = SendRecord(m_fd, &request, sizeof(request), MsLeft(deadline));
    if (sent == RecordIoResult::Done)
        sent = SendRecord(m_fd, gray, size_t(request.bytes), MsLeft(deadline));
    if (sent != RecordIoResult::Done)
        return failed(sent);
    if (!AwaitAnswer(m_fd, deadline))
        return Exchange::TimedOut;
    const RecordIoResult received = ReceiveRecord(m_fd, &answer, sizeof(answer), MsLeft(deadline));
    return received == RecordIoResult::Done ? Exchange::Answered : failed(received);
}

std::string COrientationWorker::End(bool kill)
{
    const long peakKb = PeakResidentKb(m_pid);
    ::close(m_fd);
    m_fd = -1;
    if (kill)
        ::kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string ended = HowItEnded(status);
    zmkLog(LogEvent, "Orientation worker %i %s, peak %.1f MiB", int(m_pid), ended.c_str(), peakKb / 1024.0);
    m_pid = -1;
    return ended;
}
