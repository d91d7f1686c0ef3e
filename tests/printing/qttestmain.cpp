// Test entry for widget tests: one application object for the whole run, the
// agent's resources, and a private settings store.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "tempdir.h"
#include "zemkoversion.h"

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(res);
    TempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("zemko");
    QApplication::setApplicationName("agent");
    QApplication::setApplicationVersion(ZEMKO_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
