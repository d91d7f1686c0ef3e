#include "backendgroup.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "saneconfig.h"
#include "zemkologger.h"

namespace {

// The backends that reach scanners only over the network.
const char* const kNetworkBackends[] = {"net", "airscan", "escl", "dell1600n_net"};

std::string PrivateFolderTemplate()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/zemko-sane-XXXXXX";
}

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

CBackendSelection::CBackendSelection(BackendGroup group)
{
    if (group == BackendGroup::All)
        return;
    const std::vector<std::string> dirs = SaneConfig::Dirs();
    const std::vector<std::string> backends = BackendGroups::Select(group, SaneConfig::ConfiguredBackends(dirs));
    if (!WriteFolder(backends)) {
        zmkLog(LogError, "No private SANE configuration for this listing");
        return;
    }
    const char* inherited = std::getenv("SANE_CONFIG_DIR");
    // An unset variable means libsane's own folders, which a trailing colon keeps.
    setenv("SANE_CONFIG_DIR", (m_dir + ":" + (inherited ? inherited : "")).c_str(), 1);
    zmkLog(LogTrace, "%zu backends to list", backends.size());
}

CBackendSelection::~CBackendSelection()
{
    if (m_dir.empty())
        return;
    unlink((m_dir + "/dll.conf").c_str());
    rmdir((m_dir + "/dll.d").c_str());
    rmdir(m_dir.c_str());
}

bool CBackendSelection::WriteFolder(const std::vector<std::string>& backends)
{
    std::string folder = PrivateFolderTemplate();
    if (!mkdtemp(&folder[0]))
        return false;
    m_dir = folder;
    std::ofstream conf(m_dir + "/dll.conf");
    for (const std::string& backend : backends)
        conf << backend << "\n";
    conf.close();
    return conf.good() && mkdir((m_dir + "/dll.d").c_str(), 0700) == 0;
}
