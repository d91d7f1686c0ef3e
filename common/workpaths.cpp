#include "workpaths.h"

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

WorkPaths WorkPaths::Under(const std::string& root)
{
    return Layout(root, root + "/zemkosocket");
}
