#include "scannertestapp.h"

#include <cstdlib>
#include <dlfcn.h>

#include "zemkologger.h"

ScannerTestApp::ScannerTestApp(int& argc, char** argv)
{
    Q_INIT_RESOURCE(res);
    // SANE unloads its backends at sane_exit; keeping the test backend mapped leaves its
    // frames in any sanitizer report about memory it allocated.
    dlopen(SANE_TEST_BACKEND, RTLD_NOW | RTLD_NODELETE);
    if (const char* level = std::getenv("ZEMKO_TEST_LOG_LEVEL"))
        ZemkoLogger::SetLogLevel(std::atoi(level));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", m_scratch.Path().c_str(), 1);
    setenv("XDG_CACHE_HOME", m_scratch.Path().c_str(), 1);
    m_pApp = std::make_unique<QApplication>(argc, argv);
    QApplication::setOrganizationName("zemko");
    QApplication::setApplicationName("agent");
    QApplication::setQuitOnLastWindowClosed(false);
}
