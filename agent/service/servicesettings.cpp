#include "servicesettings.h"

#include "zemkosettings.h"

std::string CServiceSettings::ServiceUrl()
{
    return ReadTextSetting(Setting::ServiceUrl).toStdString();
}

std::string CServiceSettings::ServiceCaFile()
{
    return ReadTextSetting(Setting::ServiceCaFile).toStdString();
}
