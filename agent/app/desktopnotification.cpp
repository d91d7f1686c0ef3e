#include "desktopnotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

#include "zemkologger.h"

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
// Let the notification server choose how long it stays.
constexpr int kServerDefaultTimeout = -1;

// A desktop session names its bus or keeps it in the runtime folder. Without either, D-Bus
// would start a bus of its own for the X display (autolaunch), which outlives the agent.
bool SessionHasABus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + "/bus").exists();
}

} // namespace

void SendDesktopNotification(const QString& summary, const QString& body)
{
    if (!SessionHasABus() || !QDBusConnection::sessionBus().isConnected()) {
        zmkLog(LogEvent, "No session bus: no desktop notification");
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    const QVariantMap hints = {{"desktop-entry", QStringLiteral("agentzemko")}};
    notify << QStringLiteral("Агент Zemko") << 0u << QString() << summary << body << QStringList() << hints
           << kServerDefaultTimeout;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<unsigned> reply = *call;
        if (reply.isError())
            zmkLog(LogEvent, "No desktop notification: %s", reply.error().message().toLocal8Bit().constData());
        call->deleteLater();
    });
}
