#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A real child process for tests: started with a chosen argv[0] and extra
// environment, its standard output and error captured into a file, and always
// reaped (killed by pid when still running) when the object goes away.
class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // `program` is executed; `argv0` is what the child sees as its name.
    bool Start(const std::string& program, const std::string& argv0, const std::vector<std::string>& args = {},
               const std::vector<std::string>& env = {}, const std::string& outputFile = "");

    pid_t Pid() const { return m_pid; }
    bool Running();

    // Waits for the child to end; returns false when it did not end in time.
    bool Wait(int timeoutMs);
    void Signal(int signal);
    void Kill();

    // Raw wait status once ended.
    int Status() const { return m_status; }
    bool Exited() const;
    int ExitCode() const;
    bool Signaled() const;
    int TermSignal() const;

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_bReaped = false;
};

// Runs a command as the unprivileged user nobody, as another user of the machine
// would; true when it ended with status 0.
bool RunAsNobody(const std::vector<std::string>& command);

// Reads a whole file; empty when missing.
std::string ReadFileText(const std::string& path);

// Polls `predicate` every 20 ms until it holds or `timeoutMs` passes.
template <typename Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs);

void SleepMs(int ms);

template <typename Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (predicate())
            return true;
        SleepMs(20);
    }
    return predicate();
}
