#pragma once

#include <csignal>

// Crash handlers: write the crash line (when the log level allows it) and end
// the process at once with status 128 + signal number.
void zemko_handle_segm(int signal, siginfo_t* info, void* context);
void zemko_handle_abrt(int signal, siginfo_t* info, void* context);

// Installs zemko_handle_abrt for SIGABRT, then zemko_handle_segm for SIGSEGV.
void InstallCrashHandlers();
