#include "fakedesktopservices.h"

uint FakeNotifications::Notify(const QString&, uint, const QString&, const QString& summary, const QString&,
                               const QStringList&, const QVariantMap&, int)
{
    summaries << summary;
    return uint(summaries.size());
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    items << service;
}
