#include "fakedesktopservices.h"

#include <QDBusConnection>
#include <QDBusMessage>

uint FakeNotifications::Notify(const QString&, uint, const QString&, const QString& summary, const QString&,
                               const QStringList&, const QVariantMap&, int)
{
    summaries << summary;
    return uint(summaries.size());
}

QStringList FakeNotifications::GetCapabilities()
{
    return {"body"};
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    items << service;
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&)
{
    emit StatusNotifierHostRegistered();
}
