#include <QApplication>
#include <QIcon>
#include <csignal>
#include <limits>

#include "crashhandlers.h"
#include "proclookup.h"
#include "scanflow.h"
#include "scanwindows.h"
#include "scanwiring.h"
#include "secondstartchannel.h"
#include "servicesettings.h"
#include "singleagentlock.h"
#include "tunelogger.h"
#include "zemkostatemachine.h"
#include "zemkosettings.h"
#include "workpaths.h"
#include "zemkotray.h"
#include "zemkoversion.h"

namespace {

// The running agent answers from its event loop, which a long step may hold up.
constexpr int kSecondStartAnswerMs = 3000;

// An older desktop companion of the service must not run beside the agent.
void TerminateOldDesktop()
{
    const int pid = GetProcIdByName("zemkodesktop");
    if (pid > 0)
        kill(pid, SIGTERM);
}

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(res);
    InstallCrashHandlers();
    TerminateOldDesktop();
    // The scan window's web view brings Qt's network configuration manager, which would
    // look at the network interfaces every ten seconds for the agent's whole life. Qt
    // takes the interval as a timer's: the longest one it accepts, not a negative one.
    if (!qEnvironmentVariableIsSet("QT_BEARER_POLL_TIMEOUT"))
        qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(std::numeric_limits<int>::max()));

    QApplication app(argc, argv);
    QApplication::setOrganizationName(kSettingsOrganization);
    QApplication::setApplicationName(kSettingsApplication);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationVersion(ZEMKO_VERSION);
    QApplication::setWindowIcon(QIcon(":/res/app-icon-32x32x32.png"));

    TuneLogger();
    CServiceSettings::WarnWhenUnencrypted();

    // Before the socket is touched: a second agent must not take the first one's path.
    // It asks the running one to show itself instead, as a user starting it again means.
    const CSingleAgentLock agentLock(CSingleAgentLock::DefaultPath());
    if (agentLock.AnotherAgentRuns())
        return CSecondStartChannel::TellRunningAgent(CSecondStartChannel::DefaultPath(), kSecondStartAnswerMs) ? 0 : 1;

    // Declared before the job engine, so that it is destroyed after it.
    ZemkoTrayMenu tray(nullptr);
    tray.CreateSystemTray();
    CSecondStartChannel secondStarts;
    QObject::connect(&secondStarts, &CSecondStartChannel::EmitSecondStart, &tray, &ZemkoTrayMenu::onSecondStart);
    secondStarts.Listen(CSecondStartChannel::DefaultPath());

    // Declared before the job engine as well: its scanner may still show them as it ends.
    CScanWindows scanWindows;
    WorkPaths paths = WorkPaths::Defaults();
    paths.socket = ChooseSocketPath(paths.socket);
    CZemkoStateMachine stateMachine(paths);
    WireScanWindows(stateMachine.Scanner(), scanWindows);
    stateMachine.Run();

    return app.exec();
}
