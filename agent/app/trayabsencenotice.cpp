#include "trayabsencenotice.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include "desktopnotification.h"
#include "zemkologger.h"

namespace {

constexpr int kPanelGraceMs = 3000;

void NoticeTrayAbsence()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        zmkLog(LogEvent, "The desktop shows the agent's tray icon");
        return;
    }
    zmkLog(LogFailedStep,
           "The desktop has no system tray: the agent runs without an icon; starting it again shows its About window");
    SendDesktopNotification(QStringLiteral("Агент Zemko работает без значка"),
                            QStringLiteral("На рабочем столе нет области значков. Чтобы открыть окно «О программе» "
                                           "или завершить агент, запустите «Агент Zemko» из меню ещё раз."));
}

} // namespace

void NoticeTrayAbsenceLater(QObject* context)
{
    QTimer::singleShot(kPanelGraceMs, context, &NoticeTrayAbsence);
}
