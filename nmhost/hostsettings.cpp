#include "hostsettings.h"

#include <QSettings>
#include <QStringList>

#include "zemkosettings.h"

QJsonObject CHostSettings::Snapshot()
{
    // The host lives long: see what the agent or the plug-in wrote meanwhile, both keys from
    // one reading of the file, so that a rewrite between them cannot mix two versions.
    const auto settings = OpenSettings();
    settings->sync();
    return QJsonObject{
        {InfoOf(Setting::ScanMode).key, ReadSetting(*settings, Setting::ScanMode).toInt()},
        {InfoOf(Setting::SelectedScanner).key, ReadSetting(*settings, Setting::SelectedScanner).toString()}};
}

void CHostSettings::SetScanMode(int mode)
{
    WriteScanMode(mode);
}
