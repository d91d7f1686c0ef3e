#include "backendselection.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "saneconfig.h"
#include "zemkologger.h"

namespace {

std::string PrivateFolderTemplate()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/zemko-sane-XXXXXX";
}

} // namespace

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
