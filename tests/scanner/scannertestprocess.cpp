#include "scannertestprocess.h"

#include <QCoreApplication>
#include <cstdlib>
#include <dlfcn.h>

#include "zemkologger.h"

void PrepareScannerTestProcess(const TempDir& scratch)
{
    // SANE unloads its backends at sane_exit; keeping the test backend mapped leaves its
    // frames in any sanitizer report about memory it allocated.
    dlopen(SANE_TEST_BACKEND, RTLD_NOW | RTLD_NODELETE);
    if (const char* level = std::getenv("ZEMKO_TEST_LOG_LEVEL"))
        ZemkoLogger::SetLogLevel(std::atoi(level));
    setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
    setenv("XDG_CACHE_HOME", scratch.Path().c_str(), 1);
}

void NameScannerTestProcess()
{
    QCoreApplication::setOrganizationName("zemko");
    QCoreApplication::setApplicationName("agent");
}
