#include "detachedstart.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the forked child: the grandchild executes `path` and reports its errno through
// `report` when that fails; the child itself ends at once, so init adopts the grandchild.
[[noreturn]] void RunChild(const char* path, char* const argv[], int report)
{
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
        execv(path, argv);
        const int error = errno;
        const ssize_t reported = write(report, &error, sizeof(error));
        _exit(reported < 0 ? 126 : 127);
    }
    _exit(grandchild < 0 ? 1 : 0);
}

// The child's exit status; -1 when a handler of the host program reaped it first.
int ReapChild(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The grandchild's errno, or 0 once its end of the pipe closed on a successful exec.
int ReadExecError(int report)
{
    int error = 0;
    ssize_t got;
    do
        got = read(report, &error, sizeof(error));
    while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof(error)) ? error : 0;
}

} // namespace

bool StartDetached(const std::string& path)
{
    // Everything the children use is made before the fork.
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0)
        RunChild(path.c_str(), argv, report[1]);
    close(report[1]);
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        errno = error;
        return false;
    }
    // A child that could not fork the grandchild says so by its status; otherwise the pipe
    // tells whether the program was executed.
    const int error = ReapChild(child) > 0 ? EAGAIN : ReadExecError(report[0]);
    close(report[0]);
    errno = error;
    return error == 0;
}
