#include "hostsettings.h"

#include <QSettings>
#include <QStringList>

#include "zemkosettings.h"

QJsonObject CHostSettings::Snapshot()
{
    // The host lives long: see what the agent or the plug-in wrote meanwhile.
    OpenSettings()->sync();
    return QJsonObject{{InfoOf(Setting::ScanMode).key, ReadScanMode()},
                       {InfoOf(Setting::SelectedScanner).key, ReadSetting(Setting::SelectedScanner).toString()}};
}

void CHostSettings::SetScanMode(int mode)
{
    WriteScanMode(mode);
}
