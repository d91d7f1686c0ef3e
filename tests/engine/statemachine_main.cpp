// The job engine creates the real scanner (windows) and fax service client (settings):
// an offscreen application, an empty SANE configuration and a service on a closed port.
#include <QApplication>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include "eventloopside.h"
#include "tempdir.h"

int main(int argc, char* argv[])
{
    // The scanner's windows load their pages from the compiled-in resources.
    Q_INIT_RESOURCE(res);
    TempDir environment;
    environment.WriteAgentSettings("[General]\nservice-url=http://127.0.0.1:9/services/zemkoplugin\n");
    std::ofstream(environment.File("dll.conf")) << "";
    setenv("XDG_CONFIG_HOME", environment.Path().c_str(), 1);
    setenv("XDG_CACHE_HOME", environment.Path().c_str(), 1);
    setenv("SANE_CONFIG_DIR", environment.Path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QApplication::setOrganizationName("zemko");
    QApplication::setApplicationName("agent");
    // As in the agent: the printer's dialog closing does not end the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RunTestsBesideEventLoop(app);
}
