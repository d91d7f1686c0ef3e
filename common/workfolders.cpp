#include "workfolders.h"

#include <cstdlib>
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

bool CWorkFolders::OpenUnder(const std::string& root)
{
    const WorkPaths layout = WorkPaths::Under(root);
    m_root = CWorkFolder::Open(root);
    if (!m_root.IsOpen())
        return false;
    m_scan = CWorkFolder::Open(m_root.Descriptor(), "scan", layout.scan);
    m_process = CWorkFolder::Open(m_root.Descriptor(), "process", layout.process);
    m_print = CWorkFolder::Open(m_root.Descriptor(), "print", layout.print);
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
    std::string pattern = "/tmp/zemko-" + std::to_string(geteuid()) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        zmkLog(LogError, "mkdtemp %s has failed!", pattern.c_str());
        return std::string();
    }
    return name.data();
}
