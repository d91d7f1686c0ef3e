#include "deviceprobe.h"

#include <cups/http.h>
#include <set>

namespace {

bool IsNetworkScheme(const std::string& scheme)
{
    static const std::set<std::string> schemes = {"ipp", "ipps", "http", "https", "socket", "lpd"};
    return schemes.count(scheme) != 0;
}

} // namespace

bool DeviceAnswers(const std::string& deviceUri, int timeoutMs)
{
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, deviceUri.c_str(), scheme, sizeof(scheme), user, sizeof(user), host,
                        sizeof(host), &port, resource, sizeof(resource)) < HTTP_URI_STATUS_OK ||
        !IsNetworkScheme(scheme) || port <= 0 || !*host)
        return true;
    http_addrlist_t* addresses = httpAddrGetList(host, AF_UNSPEC, std::to_string(port).c_str());
    if (!addresses)
        return false;
    int socket = -1;
    const bool answered = httpAddrConnect2(addresses, &socket, timeoutMs, nullptr) != nullptr;
    if (socket >= 0)
        httpAddrClose(nullptr, socket);
    httpAddrFreeList(addresses);
    return answered;
}
