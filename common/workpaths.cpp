#include "workpaths.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "ipcprotocol.h"
#include "zemkologger.h"

namespace {

WorkPaths Layout(const std::string& root, const std::string& socket)
{
    return WorkPaths{root, root + "/scan", root + "/process", root + "/print", socket};
}

} // namespace

WorkPaths WorkPaths::Defaults()
{
    return Layout("/tmp/zemko", ZEMKO_SOCKET_PATH);
}

std::vector<std::string> WorkPaths::SocketCandidates()
{
    std::vector<std::string> paths = {ZEMKO_SOCKET_PATH};
    const std::string runtime = UserRuntimeFolder();
    if (!runtime.empty())
        paths.push_back(runtime + "/zemkosocket");
    return paths;
}

WorkPaths WorkPaths::Under(const std::string& root)
{
    return Layout(root, root + "/zemkosocket");
}

std::string UserRuntimeFolder()
{
    const char* folder = getenv("XDG_RUNTIME_DIR");
    return folder && folder[0] == '/' ? std::string(folder) : std::string();
}

std::string ChooseSocketPath(const std::string& preferred)
{
    struct stat status;
    if (lstat(preferred.c_str(), &status) != 0 || status.st_uid == geteuid())
        return preferred;
    const std::string runtime = UserRuntimeFolder();
    if (runtime.empty()) {
        zmkLog(1, "%s belongs to user %u and no runtime folder is set", preferred.c_str(),
               static_cast<unsigned>(status.st_uid));
        return preferred;
    }
    const size_t slash = preferred.rfind('/');
    const std::string socket = runtime + preferred.substr(slash == std::string::npos ? 0 : slash);
    zmkLog(1, "%s belongs to user %u, listening on %s", preferred.c_str(), static_cast<unsigned>(status.st_uid),
           socket.c_str());
    return socket;
}
