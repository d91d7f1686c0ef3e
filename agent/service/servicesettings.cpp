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
    const std::string url = ServiceUrl();
    const QString scheme = QUrl(QString::fromStdString(url)).scheme().toLower();
    if (scheme == QLatin1String("http"))
        zmkLog(2, "The fax service %s is plain http: pages, keys and scans travel unencrypted", url.c_str());
}
