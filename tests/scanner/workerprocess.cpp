#include "workerprocess.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "childprocess.h"

extern char** environ;

namespace {

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with `extra` entries replacing those of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& added : extra)
            replaced = replaced || added.compare(0, name.size(), name) == 0;
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

} // namespace

WorkerProcess::~WorkerProcess()
{
    CloseChannel();
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool WorkerProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeoutMs)
{
    CWorkerChannel::Message hello;
    return Spawn(args, env) && Receive(hello, timeoutMs) == CWorkerChannel::Received::Message &&
           hello.command == WorkerCommand::Hello;
}

bool WorkerProcess::Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    std::vector<std::string> argv = {"zemko-sane-worker"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = Environment(env);
    std::vector<char*> argp = Pointers(argv);
    std::vector<char*> envpp = Pointers(envp);
    const std::string program = Program();
    const pid_t pid = fork();
    if (pid == 0) {
        if (ends[1] == WorkerProtocol::kSocketFd)
            fcntl(ends[1], F_SETFD, 0);
        else
            dup2(ends[1], WorkerProtocol::kSocketFd);
        execve(program.c_str(), argp.data(), envpp.data());
        _exit(127);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    m_fd = ends[0];
    m_pid = pid;
    return true;
}

bool WorkerProcess::Send(WorkerCommand command, const CWorkerPayload& request)
{
    return m_fd >= 0 && CWorkerChannel(m_fd).Send(command, ScanStatus::Good, request);
}

CWorkerChannel::Received WorkerProcess::Receive(CWorkerChannel::Message& answer, int timeoutMs)
{
    return m_fd < 0 ? CWorkerChannel::Received::Closed : CWorkerChannel(m_fd).Receive(answer, timeoutMs);
}

bool WorkerProcess::Call(WorkerCommand command, const CWorkerPayload& request, int timeoutMs,
                         CWorkerChannel::Message& answer)
{
    return Send(command, request) && Receive(answer, timeoutMs) == CWorkerChannel::Received::Message &&
           answer.command == command;
}

bool WorkerProcess::List(int timeoutMs, std::vector<Device>& devices)
{
    CWorkerChannel::Message answer;
    if (!Call(WorkerCommand::List, CWorkerPayload(), timeoutMs, answer) || answer.status != ScanStatus::Good)
        return false;
    const int count = answer.payload.TakeInt();
    for (int i = 0; i < count && answer.payload.Good(); ++i) {
        Device device;
        device.name = answer.payload.TakeString();
        device.vendor = answer.payload.TakeString();
        device.model = answer.payload.TakeString();
        devices.push_back(device);
    }
    return answer.payload.Good();
}

bool WorkerProcess::StartFrame(const std::string& device, int timeoutMs)
{
    CWorkerChannel::Message opened;
    CWorkerChannel::Message started;
    return Call(WorkerCommand::Open, CWorkerPayload().Add(device), timeoutMs, opened) &&
           opened.status == ScanStatus::Good && Call(WorkerCommand::Start, CWorkerPayload(), timeoutMs, started) &&
           started.status == ScanStatus::Good;
}

void WorkerProcess::CloseChannel()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool WorkerProcess::WaitEnded(int timeoutMs, int* status)
{
    if (m_pid <= 0 || !WaitReaped(m_pid, timeoutMs, status))
        return false;
    m_pid = -1;
    return true;
}

std::string WorkerProcess::Program()
{
    return ZEMKO_SANE_WORKER_BUILT;
}

bool WaitReaped(pid_t pid, int timeoutMs, int* status)
{
    int raw = 0;
    const bool reaped = WaitUntil([&] { return waitpid(pid, &raw, WNOHANG) == pid; }, timeoutMs);
    if (reaped && status)
        *status = raw;
    return reaped;
}
