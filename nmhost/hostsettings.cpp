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

COriginPolicy CHostSettings::Policy()
{
    std::vector<std::string> rules;
    if (OpenSettings()->contains(InfoOf(Setting::AllowedOrigins).key)) {
        for (const QString& rule : ReadListSetting(Setting::AllowedOrigins))
            rules.push_back(rule.toStdString());
        return COriginPolicy(rules);
    }
    QString service = ReadTextSetting(Setting::ServiceUrl);
    if (service.isEmpty())
        service = kDefaultServiceUrl;
    return COriginPolicy(COriginPolicy::DefaultRules(service.toStdString()));
}
