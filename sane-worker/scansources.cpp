#include "scansources.h"

#include <QString>
#include <algorithm>

bool CScanSources::IsFeeder(const std::string& name)
{
    const QString text = QString::fromLatin1(name.c_str());
    return text.contains("feeder", Qt::CaseInsensitive) || text.contains("ADF") ||
           text.contains("duplex", Qt::CaseInsensitive);
}

bool CScanSources::Offers(const std::string& name) const
{
    return std::find(names.begin(), names.end(), name) != names.end();
}
