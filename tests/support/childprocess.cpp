/*
 * Forks and executes a program, then follows it through waitpid until its status has been
 * collected exactly once. Running() does that collecting without blocking, Wait() polls it, and
 * Kill() collects after a forced end. The exit queries only read the stored status, so one of
 * these has to see the end first.
 */
#include "childprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_bReaped)
        Kill();
}

bool ChildProcess::Start(const std::string& program, const std::string& argv0, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& outputFile)
{
    // The pointers borrow from the argument strings, which stay alive until execv because the
    // child has its own copy of this memory.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Puts the child in a process group of its own, so signals sent to the tests' group, such
        // as a terminal interrupt, do not reach it.
        setpgid(0, 0);
        for (const std::string& entry : env)
            putenv(const_cast<char*>(entry.c_str()));
        if (!outputFile.empty()) {
            int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
                close(fd);
            }
        }
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. Start() has already returned true in the parent, so the
        // failure shows up as exit code 127; _exit skips the exit handlers and stream buffers
        // inherited from the tests.
        _exit(127);
    }
    m_pid = pid;
    m_bReaped = false;
    m_status = 0;
    return true;
}

bool ChildProcess::Running()
{
    if (m_pid <= 0 || m_bReaped)
        return false;
    // With WNOHANG the result is 0 while the child still runs. Once it is reaped the system may
    // reuse the pid, which is why m_bReaped blocks further waits and signals.
    pid_t r = waitpid(m_pid, &m_status, WNOHANG);
    if (r == m_pid) {
        m_bReaped = true;
        return false;
    }
    return true;
}

bool ChildProcess::Wait(int timeoutMs)
{
    return WaitUntil([this] { return !Running(); }, timeoutMs);
}

void ChildProcess::Signal(int signal)
{
    if (m_pid > 0 && !m_bReaped)
        kill(m_pid, signal);
}

void ChildProcess::Kill()
{
    if (m_pid <= 0 || m_bReaped)
        return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &m_status, 0);
    m_bReaped = true;
}

bool ChildProcess::Exited() const { return m_bReaped && WIFEXITED(m_status); }
int ChildProcess::ExitCode() const { return WEXITSTATUS(m_status); }
bool ChildProcess::Signaled() const { return m_bReaped && WIFSIGNALED(m_status); }
int ChildProcess::TermSignal() const { return WTERMSIG(m_status); }

bool RunAsNobody(const std::vector<std::string>& command)
{
    std::vector<std::string> args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    args.insert(args.end(), command.begin(), command.end());
    ChildProcess child;
    // Wait() has to come before ExitCode(), since the status is still 0 until the child is reaped.
    return child.Start("/usr/bin/setpriv", "setpriv", args) && child.Wait(5000) && child.ExitCode() == 0;
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
