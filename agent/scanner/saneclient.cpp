#include "saneclient.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "statustexts.h"
#include "workerspawn.h"
#include "zemkologger.h"


namespace {

void LearnStatusTexts(CWorkerPayload& hello)
{
    std::vector<std::string> texts(size_t(std::max(0, hello.TakeInt())));
    for (std::string& text : texts)
        text = hello.TakeString();
    if (hello.Good())
        CStatusTexts::Learn(texts);
}

std::string WorkerPath()
{
    const char* path = std::getenv("ZEMKO_SANE_WORKER_PATH");
    if (path && *path)
        return path;
    return access(ZEMKO_SANE_WORKER_PATH, X_OK) == 0 ? ZEMKO_SANE_WORKER_PATH : ZEMKO_SANE_WORKER_BUILT;
}

const char* CommandName(WorkerCommand command)
{
    switch (command) {
    case WorkerCommand::Hello:
        return "start";
    case WorkerCommand::List:
        return "listing";
    case WorkerCommand::Open:
        return "open";
    case WorkerCommand::Configure:
        return "options";
    case WorkerCommand::Start:
        return "frame start";
    case WorkerCommand::Read:
        return "read";
    case WorkerCommand::Cancel:
        return "cancel";
    case WorkerCommand::Close:
        return "close";
    }
    return "?";
}

} // namespace

CSaneClient::Deadlines CSaneClient::Deadlines::FromEnvironment()
{
    Deadlines deadlines;
    const char* all = std::getenv("ZEMKO_SANE_DEADLINE_MS");
    if (all && std::atoi(all) > 0)
        deadlines.list = deadlines.open = deadlines.start = deadlines.read = deadlines.close = std::atoi(all);
    return deadlines;
}

CSaneClient::CSaneClient() : CSaneClient({}, Deadlines::FromEnvironment()) {}

CSaneClient::CSaneClient(std::vector<std::string> workerArgs, Deadlines deadlines)
    : m_path(WorkerPath()), m_args(std::move(workerArgs)), m_deadlines(deadlines)
{
}

CSaneClient::~CSaneClient()
{
    Stop();
}

ScanStatus CSaneClient::Connect(int& version)
{
    if (m_pid <= 0 && Launch()) {
        CWorkerChannel::Message hello;
        if (Await(hello, m_deadlines.open) && hello.command == WorkerCommand::Hello) {
            m_initStatus = hello.status;
            m_nVersion = hello.payload.TakeInt();
            LearnStatusTexts(hello.payload);
        } else {
            m_initStatus = kNoAnswer;
        }
    }
    version = m_pid > 0 ? m_nVersion : 0;
    return m_pid > 0 ? m_initStatus : kNoAnswer;
}

ScanStatus CSaneClient::List(std::vector<Device>& devices)
{
    CWorkerPayload answer;
    const ScanStatus status = Call(WorkerCommand::List, CWorkerPayload(), m_deadlines.list, answer);
    const int count = answer.TakeInt();
    for (int i = 0; i < count && answer.Good(); ++i) {
        Device device;
        device.name = answer.TakeString();
        device.vendor = answer.TakeString();
        device.model = answer.TakeString();
        devices.push_back(device);
    }
    return status;
}

ScanStatus CSaneClient::Open(const std::string& name, CScanSources& sources)
{
    CWorkerPayload answer;
    const ScanStatus status = Call(WorkerCommand::Open, CWorkerPayload().Add(name), m_deadlines.open, answer);
    const int count = answer.TakeInt();
    for (int i = 0; i < count && answer.Good(); ++i)
        sources.names.push_back(answer.TakeString());
    sources.current = answer.TakeString();
    return status;
}

ScanStatus CSaneClient::Configure(bool scan, const QRect& area, const std::string& source, int& resolution)
{
    CWorkerPayload request;
    request.Add(scan ? 1 : 0).Add(area.left()).Add(area.top()).Add(area.width()).Add(area.height()).Add(source);
    CWorkerPayload answer;
    const ScanStatus status = Call(WorkerCommand::Configure, request, m_deadlines.open, answer);
    const int accepted = answer.TakeInt();
    if (status == ScanStatus::Good && scan)
        resolution = accepted;
    return status;
}

ScanStatus CSaneClient::Start(CFrameParameters& parameters)
{
    CWorkerPayload answer;
    const ScanStatus status = Call(WorkerCommand::Start, CWorkerPayload(), m_deadlines.start, answer);
    parameters.format = FrameFormat(answer.TakeInt());
    parameters.lastFrame = answer.TakeInt() != 0;
    parameters.bytesPerLine = answer.TakeInt();
    parameters.pixelsPerLine = answer.TakeInt();
    parameters.lines = answer.TakeInt();
    parameters.depth = answer.TakeInt();
    return status;
}

ScanStatus CSaneClient::Read(std::vector<unsigned char>& data)
{
    CWorkerPayload answer;
    const ScanStatus status = Call(WorkerCommand::Read, CWorkerPayload(), m_deadlines.read, answer);
    data = std::move(answer.Bytes());
    return status;
}

ScanStatus CSaneClient::Cancel()
{
    CWorkerPayload answer;
    return Call(WorkerCommand::Cancel, CWorkerPayload(), m_deadlines.close, answer);
}

ScanStatus CSaneClient::Close()
{
    CWorkerPayload answer;
    return Call(WorkerCommand::Close, CWorkerPayload(), m_deadlines.close, answer);
}

void CSaneClient::Stop()
{
    if (m_pid <= 0)
        return;
    // The worker sees its socket close, closes its device and ends SANE.
    ::close(m_fd);
    m_fd = -1;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_deadlines.close);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_reapLock);
            if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                return;
            }
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            Kill();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CSaneClient::Interrupt()
{
    std::lock_guard<std::mutex> lock(m_reapLock);
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}

ScanStatus CSaneClient::Call(WorkerCommand command, const CWorkerPayload& request, int deadlineMs,
                              CWorkerPayload& answer)
{
    int version = 0;
    if (Connect(version) == kNoAnswer)
        return kNoAnswer;
    CWorkerChannel::Message reply;
    if (!CWorkerChannel(m_fd).Send(command, ScanStatus::Good, request) || !Await(reply, deadlineMs) ||
        reply.command != command) {
        zmkLog(LogFailedStep, "The SANE worker gave no answer to the %s within %i ms; it is ended", CommandName(command),
               deadlineMs);
        Kill();
        return kNoAnswer;
    }
    answer = std::move(reply.payload);
    return reply.status;
}

bool CSaneClient::Launch()
{
    pid_t pid = -1;
    int channel = -1;
    if (const int error = SpawnWorker(m_path, "zemko-sane-worker", m_args, WorkerProtocol::kSocketFd, pid, channel)) {
        zmkLog(LogError, "The SANE worker %s could not be started (%i)", m_path.c_str(), error);
        return false;
    }
    zmkLog(LogEvent, "SANE worker %i started", int(pid));
    m_fd = channel;
    std::lock_guard<std::mutex> lock(m_reapLock);
    m_pid = pid;
    return true;
}

bool CSaneClient::Await(CWorkerChannel::Message& answer, int deadlineMs)
{
    if (CWorkerChannel(m_fd).Receive(answer, deadlineMs) == CWorkerChannel::Received::Message)
        return true;
    Kill();
    return false;
}

void CSaneClient::Kill()
{
    if (m_pid <= 0)
        return;
    zmkLog(LogFailedStep, "SANE worker %i killed", int(m_pid));
    {
        std::lock_guard<std::mutex> lock(m_reapLock);
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    ::close(m_fd);
    m_fd = -1;
}
