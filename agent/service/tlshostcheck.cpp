/*
 * Ties the host name an https server must prove to the TLS context of one exchange. Require stores
 * a copy of the host in the context and installs Verify, which OpenSSL calls during the handshake.
 * Verify fetches the host back through the connection's context and lets Names decide.
 */
#include "tlshostcheck.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "stdsoap2.h"
#include "zemkologger.h"

namespace {

void FreeHost(void*, void* host, CRYPTO_EX_DATA*, int, long, void*)
{
    delete static_cast<std::string*>(host);
}

// Where a TLS context keeps the host its server must be named for; the copy lives as
// long as the context.
int HostIndex()
{
    // One index for the whole process, initialised once even when threads race; a negative value
    // means OpenSSL gave none, which Require checks first.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeHost);
    return index;
}

bool IsAddress(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

bool HasSubjectAltName(X509* certificate)
{
    return X509_get_ext_by_NID(certificate, NID_subject_alt_name, -1) >= 0;
}

} // namespace

bool CTlsHostCheck::Require(soap* context, const std::string& host)
{
    SSL_CTX* tls = context->ctx;
    if (!tls || HostIndex() < 0)
        return false;
    // Setting new data does not free the old, so a host from an earlier call is deleted here.
    delete static_cast<std::string*>(SSL_CTX_get_ex_data(tls, HostIndex()));
    SSL_CTX_set_ex_data(tls, HostIndex(), new std::string(host));
    context->ssl_flags |= SOAP_SSL_SKIP_HOST_CHECK;
    // Only the callback changes; the verify mode chosen by the context's set-up is kept.
    SSL_CTX_set_verify(tls, SSL_CTX_get_verify_mode(tls), Verify);
    return true;
}

bool CTlsHostCheck::Names(X509* certificate, const std::string& host)
{
    if (host.empty())
        return false;
    if (IsAddress(host))
        return X509_check_ip_asc(certificate, host.c_str(), 0) == 1;
    unsigned int flags = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS;
    if (HasSubjectAltName(certificate))
        flags |= X509_CHECK_FLAG_NEVER_CHECK_SUBJECT;
    return X509_check_host(certificate, host.data(), host.size(), flags, nullptr) == 1;
}

// The chain's own verdict stands; the server's certificate (depth 0) must name the host too.
int CTlsHostCheck::Verify(int preverified, X509_STORE_CTX* store)
{
    if (!preverified || X509_STORE_CTX_get_error_depth(store) != 0)
        return preverified;
    const SSL* connection =
        static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const std::string* host = connection
                                  ? static_cast<const std::string*>(
                                        SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), HostIndex()))
                                  : nullptr;
    if (host && Names(X509_STORE_CTX_get_current_cert(store), *host))
        return 1;
    zmkLog(LogError, "The service's certificate does not name %s", host ? host->c_str() : "the host");
    // The chain itself passed, so without this the failed handshake would carry no reason.
    X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
    return 0;
}
