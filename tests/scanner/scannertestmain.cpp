#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "tempdir.h"
#include "zemkologger.h"

// Widgets need one application object for the whole run; the settings store
// lives in a scratch folder. ZEMKO_TEST_LOG_LEVEL turns on the agent's log.
int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(res);
    if (const char* level = getenv("ZEMKO_TEST_LOG_LEVEL"))
        ZemkoLogger::SetLogLevel(atoi(level));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("zemko");
    QApplication::setApplicationName("agent");
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
