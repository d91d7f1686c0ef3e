#pragma once

#include <string>
#include <vector>

// The backends a listing worker asks. Backends that find their devices over the network can
// wait on a silent host for as long as the host stays silent; listed apart from the others,
// they never hold up the scanners on the desk.
enum class BackendGroup { All, Local, Network };

namespace BackendGroups {

// "local" or "network"; false for any other word.
bool Parse(const std::string& word, BackendGroup& group);
bool IsNetworkBackend(const std::string& backend);
// The group of the backend that listed a device: the part of its name before the first colon.
BackendGroup OfDevice(const std::string& name);
// The group's share of `backends`, in their order.
std::vector<std::string> Select(BackendGroup group, const std::vector<std::string>& backends);

} // namespace BackendGroups
