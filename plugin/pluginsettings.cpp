/*
 * Opens the settings store for each value it needs and turns what it finds into a log level or a
 * list of origins.
 */
#include "pluginsettings.h"

#include <QRegularExpression>
#include <QSettings>

#include "originpolicy.h"

namespace {

const char* const kLogLevelKey = "log-level";
const char* const kAllowedOriginsKey = "allowed-origins";
const char* const kServiceUrlKey = "service-url";
const char* const kDefaultServiceUrl = "http://zemko.example.com/services/zemkoplugin";

QVariant StoredValue(const char* key)
{
    return QSettings(QStringLiteral("zemko"), QStringLiteral("agent")).value(key);
}

} // namespace

int CPluginSettings::LogLevel()
{
    return StoredValue(kLogLevelKey).toInt();
}

QStringList CPluginSettings::AllowedOrigins()
{
    QVariant stored = StoredValue(kAllowedOriginsKey);
    // A key stored with an empty text is still valid: it gives an empty list, not the defaults.
    if (stored.isValid()) {
        QStringList origins;
        // Items are split again, so one text "a, b" and a list of a and b both give two entries.
        for (const QString& item : stored.toStringList())
            origins << item.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
        return origins;
    }
    QString serviceUrl = StoredValue(kServiceUrlKey).toString().trimmed();
    return COriginPolicy::DefaultAllowed(serviceUrl.isEmpty() ? QString::fromLatin1(kDefaultServiceUrl) : serviceUrl);
}
