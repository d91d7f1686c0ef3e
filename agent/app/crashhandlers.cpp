#include "crashhandlers.h"

#include <cstring>
#include <unistd.h>

#include "zemkologger.h"

namespace {

void Install(int signal, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

void zemko_handle_segm(int signal, siginfo_t*, void*)
{
    ZemkoLogger::LogFromSignal(LogTrace, "Got segmentation");
    _exit(128 + signal);
}

void zemko_handle_abrt(int signal, siginfo_t*, void*)
{
    ZemkoLogger::LogFromSignal(LogTrace, "Abort program ");
    _exit(128 + signal);
}

void InstallCrashHandlers()
{
    Install(SIGABRT, zemko_handle_abrt);
    Install(SIGSEGV, zemko_handle_segm);
}
