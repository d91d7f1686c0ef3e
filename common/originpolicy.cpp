#include "originpolicy.h"

#include <QSettings>
#include <QUrl>

#include "zemkosettings.h"

namespace {

// Literals, not QString objects: usable from other files' static initialisers. The sized
// constructor is the constexpr one on every compiler (the other one calls strlen).
template <int N>
constexpr QLatin1String Literal(const char (&text)[N])
{
    return QLatin1String(text, N - 1);
}
constexpr QLatin1String kFileScheme = Literal("file");
constexpr QLatin1String kSchemeSeparator = Literal("://");
constexpr QLatin1String kSubdomainsPrefix = Literal("*.");

// A numeric address has no subdomains.
bool IsAddress(const QString& host)
{
    if (host.contains(QLatin1Char(':')))
        return true;
    for (QChar c : host) {
        if (!c.isDigit() && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace

bool COriginPolicy::IsAllowed(const QString& origin, const QStringList& allowed)
{
    Origin page;
    if (!Parse(origin, page) || page.subdomains)
        return false;
    for (const QString& text : allowed) {
        Origin entry;
        if (Parse(text, entry) && Matches(page, entry))
            return true;
    }
    return false;
}

QStringList COriginPolicy::DefaultAllowed(const QString& serviceUrl)
{
    Origin service;
    if (!Parse(serviceUrl, service) || service.subdomains || service.scheme == kFileScheme)
        return {};
    QStringList allowed = {Format(service)};
    if (!IsAddress(service.host)) {
        service.subdomains = true;
        allowed << Format(service);
    }
    return allowed;
}

QString COriginPolicy::OriginOf(const QString& url)
{
    Origin origin;
    if (!Parse(url, origin) || origin.subdomains)
        return QString();
    return Format(origin);
}

bool COriginPolicy::Parse(const QString& text, Origin& out)
{
    QString trimmed = text.trimmed();
    int separator = trimmed.indexOf(kSchemeSeparator);
    if (separator <= 0)
        return false;
    out = Origin();
    if (trimmed.midRef(separator + kSchemeSeparator.size()).startsWith(kSubdomainsPrefix)) {
        out.subdomains = true;
        trimmed.remove(separator + kSchemeSeparator.size(), kSubdomainsPrefix.size());
    }
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    out.scheme = url.scheme().toLower();
    if (out.scheme == kFileScheme)
        return !out.subdomains;
    out.host = url.host(QUrl::FullyEncoded).toLower();
    if (out.host.endsWith(QLatin1Char('.')))
        out.host.chop(1);
    if (out.host.isEmpty())
        return false;
    out.port = url.port(-1);
    if (out.port == DefaultPort(out.scheme))
        out.port = -1;
    return true;
}

bool COriginPolicy::Matches(const Origin& origin, const Origin& entry)
{
    if (origin.scheme != entry.scheme)
        return false;
    if (entry.scheme == kFileScheme)
        return true;
    if (origin.port != entry.port)
        return false;
    if (entry.subdomains)
        return origin.host.endsWith(QLatin1Char('.') + entry.host);
    return origin.host == entry.host;
}

QString COriginPolicy::Format(const Origin& origin)
{
    if (origin.scheme == kFileScheme)
        return QString(kFileScheme) + kSchemeSeparator;
    QString host = origin.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + origin.host + QLatin1Char(']')
                                                          : origin.host;
    QString text = origin.scheme + kSchemeSeparator + (origin.subdomains ? QString(kSubdomainsPrefix) : QString()) + host;
    if (origin.port >= 0)
        text += QLatin1Char(':') + QString::number(origin.port);
    return text;
}

int COriginPolicy::DefaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

QStringList COriginPolicy::Configured()
{
    if (OpenSettings()->contains(QString::fromLatin1(InfoOf(Setting::AllowedOrigins).key)))
        return ReadListSetting(Setting::AllowedOrigins);
    QString serviceUrl = ReadTextSetting(Setting::ServiceUrl);
    return DefaultAllowed(serviceUrl.isEmpty() ? QString::fromLatin1(kDefaultServiceUrl) : serviceUrl);
}
