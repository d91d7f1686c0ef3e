// zemko-nmhost: the native messaging host through which the browser extension
// reaches the agent. The browser starts it with the extension's origin as its
// argument and talks to it over standard input and output.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "nativechannel.h"
#include "nativehost.h"
#include "zemkologger.h"

namespace {

constexpr int kLogLevel = 2;

// Keeps the browser's pipes to ourselves: log lines (written to standard output)
// go to standard error, and the agent we may start inherits neither pipe, so the
// browser sees our end as soon as we are gone.
bool TakeBrowserPipes(int& in, int& out)
{
    in = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || out < 0 || nothing < 0)
        return false;
    bool moved = dup2(nothing, STDIN_FILENO) >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
    close(nothing);
    return moved;
}

} // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    ZemkoLogger::SetLogLevel(kLogLevel);
    int in = -1;
    int out = -1;
    if (!TakeBrowserPipes(in, out)) {
        zmkLog(LogError, "The browser's pipes cannot be taken over");
        return 1;
    }
    CNativeChannel channel(in, out);
    CNativeHost host(channel, ZEMKO_AGENT_PATH);
    host.Run();
    return 0;
}
