#include "hostsettings.h"

#include <QSettings>
#include <QStringList>
#include <memory>

namespace {

const char* const kSelectedScannerKey = "selected_scanner";
const char* const kScanModeKey = "scan_mode";
const char* const kAllowedOriginsKey = "allowed-origins";
const char* const kServiceUrlKey = "service-url";
const char* const kDefaultServiceUrl = "http://zemko.example.com/services/zemkoplugin";
constexpr int kDefaultScanMode = 1;

std::unique_ptr<QSettings> AgentSettings()
{
    auto settings = std::make_unique<QSettings>(QStringLiteral("zemko"), QStringLiteral("agent"));
    settings->sync();
    return settings;
}

// A list in the settings file is either an INI list ("a, b") or one text.
QStringList ListOf(const QVariant& value)
{
    QStringList items;
    for (const QString& item : value.toStringList())
        items += item.split(QRegExp(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    return items;
}

} // namespace

QJsonObject CHostSettings::Snapshot()
{
    auto settings = AgentSettings();
    int mode = settings->contains(kScanModeKey) ? settings->value(kScanModeKey).toInt() : kDefaultScanMode;
    return QJsonObject{{kScanModeKey, mode},
                       {kSelectedScannerKey, settings->value(kSelectedScannerKey).toString()}};
}

void CHostSettings::SetScanMode(int mode)
{
    auto settings = AgentSettings();
    if (mode == kDefaultScanMode)
        settings->remove(kSelectedScannerKey);
    settings->setValue(kScanModeKey, mode);
}

COriginPolicy CHostSettings::Policy()
{
    auto settings = AgentSettings();
    std::vector<std::string> rules;
    if (settings->contains(kAllowedOriginsKey)) {
        for (const QString& rule : ListOf(settings->value(kAllowedOriginsKey)))
            rules.push_back(rule.toStdString());
        return COriginPolicy(rules);
    }
    QString service = settings->value(kServiceUrlKey).toString();
    if (service.isEmpty())
        service = kDefaultServiceUrl;
    return COriginPolicy(COriginPolicy::DefaultRules(service.toStdString()));
}
