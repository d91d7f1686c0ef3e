#include "servicesettings.h"

#include <QUrl>

#include "zemkologger.h"
#include "zemkosettings.h"

std::string CServiceSettings::ServiceUrl()
{
    return ReadTextSetting(Setting::ServiceUrl).toStdString();
}

std::string CServiceSettings::ServiceCaFile()
{
    return ReadTextSetting(Setting::ServiceCaFile).toStdString();
}

void CServiceSettings::WarnWhenUnencrypted()
{
    // An empty setting leaves the endpoint to the service description, whose default is this one.
    const std::string setting = ServiceUrl();
    const std::string url = setting.empty() ? kDefaultServiceUrl : setting;
    const QString scheme = QUrl(QString::fromStdString(url)).scheme().toLower();
    if (scheme == QLatin1String("http"))
        zmkLog(LogFailedStep, "The fax service %s is plain http: pages, keys and scans travel unencrypted", url.c_str());
}
