#pragma once

#include <openssl/x509.h>

#include <string>

struct soap;

// The https server's certificate must name the endpoint's host, as OpenSSL checks it:
// a host name against the DNS names without partial wildcards ("l*", "*st", a lone
// "*" never match), the common name only when the certificate has no subject
// alternative name at all; an IP address only against the IP address entries.
class CTlsHostCheck
{
public:
    // Makes the handshake of a context whose TLS set-up is done fail unless the server's
    // certificate names `host`; replaces the runtime's own, laxer, comparison. False
    // when the context has no TLS set-up.
    static bool Require(soap* context, const std::string& host);

    // Whether `certificate` names `host`, a DNS name or an IP address (without the
    // brackets a URL puts around an IPv6 address).
    static bool Names(X509* certificate, const std::string& host);

private:
    static int Verify(int preverified, X509_STORE_CTX* store);
};
