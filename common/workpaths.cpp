#include "workpaths.h"

#include <cstdlib>

#include "ipcprotocol.h"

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
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        paths.push_back(std::string(runtime) + "/zemkosocket");
    return paths;
}

WorkPaths WorkPaths::Under(const std::string& root)
{
    return Layout(root, root + "/zemkosocket");
}
