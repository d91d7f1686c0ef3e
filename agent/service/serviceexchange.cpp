#include "serviceexchange.h"

#include <QString>
#include <QUrl>

#include <mutex>
#include <sys/socket.h>

#include "servicesettings.h"
#include "tlshostcheck.h"
#include "soapH.h"
// The runtime library links against one global namespace table.
#include "MTOMServiceSOAP12Binding.nsmap"
#include "zemkologger.h"

namespace {

const uint64_t MiB = 1024 * 1024;

bool IsHttps(const std::string& endpoint)
{
    return endpoint.compare(0, 8, "https://") == 0;
}

bool IsSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

std::chrono::milliseconds ServiceLimits::UploadDeadline(uint64_t fileSize) const
{
    const uint64_t mebibytesBegun = (fileSize + MiB - 1) / MiB;
    return uploadBase + uploadPerMiB * static_cast<long long>(mebibytesBegun);
}

int PrepareExchange(soap* context, const std::string& endpoint, const ServiceLimits& limits)
{
    context->connect_timeout = limits.connectTimeout;
    context->send_timeout = limits.silenceTimeout;
    context->recv_timeout = limits.silenceTimeout;
    context->socket_flags = MSG_NOSIGNAL;
    if (!IsHttps(endpoint))
        return SOAP_OK;
    static std::once_flag tlsReady;
    std::call_once(tlsReady, soap_ssl_init);
    const std::string caFile = CServiceSettings::ServiceCaFile();
    const int code = soap_ssl_client_context(context, SOAP_SSL_DEFAULT, nullptr, nullptr,
                                             caFile.empty() ? nullptr : caFile.c_str(), nullptr, nullptr);
    if (code != SOAP_OK)
        return code;
    const std::string host = QUrl(QString::fromStdString(endpoint)).host().toStdString();
    return CTlsHostCheck::Require(context, host) ? SOAP_OK : SOAP_SSL_ERROR;
}

const char* EndpointOrDefault(const std::string& endpoint)
{
    return endpoint.empty() ? nullptr : endpoint.c_str();
}

int ExchangeOutcome(soap* context, int code)
{
    if (code != SOAP_OK) {
        const char** fault = soap_faultstring(context);
        zmkLog(LogFailedStep, "fax service call failed: %i %s", code, fault && *fault ? *fault : "");
        return code;
    }
    if (IsSuccessStatus(context->status))
        return SOAP_OK;
    zmkLog(LogFailedStep, "The fax service answered with HTTP status %i: the exchange has failed", context->status);
    return SOAP_HTTP_ERROR;
}
