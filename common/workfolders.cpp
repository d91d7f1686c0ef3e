#include "workfolders.h"

#include <cstdlib>
#include <dirent.h>
#include <unistd.h>
#include <vector>

#include "zemkologger.h"

CWorkFolders CWorkFolders::Open(const WorkPaths& preferred)
{
    CWorkFolders folders;
    folders.m_paths = preferred;
    if (folders.OpenUnder(preferred.root))
        return folders;
    const std::string privateRoot = PrivateRoot();
    zmkLog(LogError, "Working folder %s is refused, working in %s instead", preferred.root.c_str(), privateRoot.c_str());
    if (!privateRoot.empty())
        folders.OpenUnder(privateRoot);
    return folders;
}

namespace {

const char* const kStages[] = {"scan", "process", "print"};
const char* const kFreshRootFolder = "/tmp";

std::string FreshRootPrefix()
{
    return "zemko-" + std::to_string(geteuid()) + "-";
}

} // namespace

bool CWorkFolders::OpenUnder(const std::string& root)
{
    const WorkPaths layout = WorkPaths::Under(root);
    m_root = CWorkFolder::Open(root);
    if (!m_root.IsOpen())
        return false;
    m_scan = CWorkFolder::Open(m_root.Descriptor(), kStages[0], layout.scan);
    m_process = CWorkFolder::Open(m_root.Descriptor(), kStages[1], layout.process);
    m_print = CWorkFolder::Open(m_root.Descriptor(), kStages[2], layout.print);
    if (!m_scan.IsOpen() || !m_process.IsOpen() || !m_print.IsOpen())
        return false;
    m_paths.root = layout.root;
    m_paths.scan = layout.scan;
    m_paths.process = layout.process;
    m_paths.print = layout.print;
    return true;
}

std::string CWorkFolders::PrivateRoot()
{
    const std::string runtime = UserRuntimeFolder();
    if (!runtime.empty())
        return runtime + "/zemko";
    std::string pattern = std::string(kFreshRootFolder) + "/" + FreshRootPrefix() + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        zmkLog(LogError, "mkdtemp %s has failed!", pattern.c_str());
        return std::string();
    }
    return name.data();
}

void CWorkFolders::SweepLeftovers(const WorkPaths& preferred)
{
    SweepRoot(preferred.root, false);
    const std::string runtime = UserRuntimeFolder();
    if (!runtime.empty()) {
        SweepRoot(runtime + "/zemko", false);
        return;
    }
    // Without a runtime folder every start works in a fresh root: those of earlier
    // runs belong to agents that have ended.
    for (const std::string& root : FreshPrivateRoots())
        SweepRoot(root, true);
}

void CWorkFolders::SweepRoot(const std::string& root, bool whole)
{
    const CWorkFolder folder = CWorkFolder::OpenExisting(-1, root, root);
    if (!folder.IsOpen())
        return;
    size_t removed = 0;
    for (const char* stage : kStages) {
        removed += CWorkFolder::OpenExisting(folder.Descriptor(), stage, root + "/" + stage).RemoveOurFiles();
        if (whole)
            folder.RemoveEmptyFolder(stage);
    }
    if (removed > 0)
        zmkLog(LogEvent, "Removed %zu files an earlier agent left under %s", removed, root.c_str());
    // By path: rmdir never follows a link put in its place, and /tmp is no folder to open
    // as a work folder.
    if (whole)
        rmdir(root.c_str());
}

std::vector<std::string> CWorkFolders::FreshPrivateRoots()
{
    std::vector<std::string> roots;
    DIR* folder = opendir(kFreshRootFolder);
    if (!folder)
        return roots;
    const std::string prefix = FreshRootPrefix();
    const size_t nameLength = prefix.size() + 6;  // mkdtemp's six characters
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() == nameLength && name.compare(0, prefix.size(), prefix) == 0)
            roots.push_back(std::string(kFreshRootFolder) + "/" + name);
    }
    closedir(folder);
    return roots;
}
