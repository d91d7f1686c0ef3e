#include "servicesettings.h"

#include <QSettings>

namespace {

std::string ReadText(const char* key)
{
    QSettings settings("zemko", "agent");
    return settings.value(key).toString().trimmed().toStdString();
}

} // namespace

std::string CServiceSettings::ServiceUrl()
{
    return ReadText("service-url");
}

std::string CServiceSettings::ServiceCaFile()
{
    return ReadText("service-ca-file");
}
