/*
 * Lists the candidate agent sockets, the compiled-in path first.
 */
#include "agentsockets.h"

#include <cstdlib>

#include "ipcprotocol.h"

namespace {

const char* const kSocketName = "zemkosocket";

} // namespace

std::vector<std::string> AgentSocketPaths()
{
    std::vector<std::string> paths = {ZEMKO_SOCKET_PATH};
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value adds no second path.
    if (runtime && runtime[0] == '/')
        paths.push_back(std::string(runtime) + "/" + kSocketName);
    return paths;
}
