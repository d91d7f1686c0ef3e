#pragma once

#include <QString>
#include <QStringList>

// Which web pages may use the local deliverables: a page's origin against a list of
// allowed origins. An entry is "scheme://host[:port]" (the port only when it is not
// the scheme's default), "scheme://*.host[:port]" for every subdomain of host (not
// host itself), or "file://" for local pages. Hosts compare case-insensitively and
// in their ASCII (punycode) form.
class COriginPolicy
{
public:
    static bool IsAllowed(const QString& origin, const QStringList& allowed);

    // The origin of the service URL and its subdomains, under the service's own scheme
    // only: pages of an https service never come over plain http.
    static QStringList DefaultAllowed(const QString& serviceUrl);

    // The "allowed-origins" setting when stored, else the defaults of "service-url".
    static QStringList Configured();

    // "scheme://host[:port]" of a URL, "file://" for a local file; empty when the URL
    // names no origin that can be allowed (no host, an opaque scheme, unparseable).
    static QString OriginOf(const QString& url);

private:
    struct Origin {
        QString scheme;
        QString host;
        int port = -1;  // -1: the scheme's default
        bool subdomains = false;
    };

    static bool Parse(const QString& text, Origin& out);
    static bool Matches(const Origin& origin, const Origin& entry);
    static QString Format(const Origin& origin);
    static int DefaultPort(const QString& scheme);
};
