#include "workpaths.h"

#include <QStandardPaths>
#include <cerrno>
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

// A folder, not a link, of this user, that nobody else may enter or change.
bool IsPrivateFolder(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & 07777) == 0700;
}

// The user's own socket; empty without a private runtime folder.
std::string UserSocket()
{
    const std::string folder = PrivateRuntimeFolder();
    return folder.empty() ? std::string() : folder + "/zemkosocket";
}

} // namespace

WorkPaths WorkPaths::Defaults()
{
    return Layout("/tmp/zemko", ZEMKO_SOCKET_PATH);
}

std::vector<std::string> WorkPaths::SocketCandidates()
{
    std::vector<std::string> paths = {ZEMKO_SOCKET_PATH};
    const std::string own = UserSocket();
    if (!own.empty())
        paths.push_back(own);
    return paths;
}

WorkPaths WorkPaths::Under(const std::string& root)
{
    return Layout(root, root + "/zemkosocket");
}

std::string UserRuntimeFolder()
{
    const char* folder = getenv("XDG_RUNTIME_DIR");
    if (!folder || folder[0] != '/')
        return std::string();
    return IsPrivateFolder(folder) ? std::string(folder) : std::string();
}

std::string PrivateRuntimeFolder()
{
    const std::string runtime = UserRuntimeFolder();
    if (!runtime.empty())
        return runtime;
    // The name is known to every user: whoever made it first, it is used only when it
    // turns out to be ours and closed to others.
    const std::string folder = "/tmp/zemko-" + std::to_string(geteuid()) + "-run";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    if (IsPrivateFolder(folder))
        return folder;
    zmkLog(LogError, "%s is not a private folder of this user", folder.c_str());
    return std::string();
}

std::string ChooseSocketPath(const std::string& preferred)
{
    struct stat status;
    if (lstat(preferred.c_str(), &status) != 0 || status.st_uid == geteuid())
        return preferred;
    const std::string socket = UserSocket();
    if (socket.empty()) {
        zmkLog(LogError, "%s belongs to user %u and no private runtime folder is available", preferred.c_str(),
               static_cast<unsigned>(status.st_uid));
        return preferred;
    }
    zmkLog(LogError, "%s belongs to user %u, listening on %s", preferred.c_str(), static_cast<unsigned>(status.st_uid),
           socket.c_str());
    return socket;
}

std::string DeviceCacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString() +
           "/zemko/devices.json";
}
