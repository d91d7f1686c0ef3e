#include "backendgroup.h"

#include <algorithm>

namespace {

// The backends that reach scanners only over the network.
const char* const kNetworkBackends[] = {"net", "airscan", "escl", "dell1600n_net"};

} // namespace

namespace BackendGroups {

bool Parse(const std::string& word, BackendGroup& group)
{
    if (word == "local")
        group = BackendGroup::Local;
    else if (word == "network")
        group = BackendGroup::Network;
    else
        return false;
    return true;
}

bool IsNetworkBackend(const std::string& backend)
{
    return std::find(std::begin(kNetworkBackends), std::end(kNetworkBackends), backend) != std::end(kNetworkBackends);
}

BackendGroup OfDevice(const std::string& name)
{
    return IsNetworkBackend(name.substr(0, name.find(':'))) ? BackendGroup::Network : BackendGroup::Local;
}

std::vector<std::string> Select(BackendGroup group, const std::vector<std::string>& backends)
{
    std::vector<std::string> chosen;
    for (const std::string& backend : backends) {
        if (group == BackendGroup::All || IsNetworkBackend(backend) == (group == BackendGroup::Network))
            chosen.push_back(backend);
    }
    return chosen;
}

} // namespace BackendGroups
