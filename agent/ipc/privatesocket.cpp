/*
 * Creates the listening socket in a fixed order: descriptor, address, mode, removal of the old
 * file, bind, listen. ListenPrivately owns the descriptor until it returns it, and closes it when
 * BindAndListen fails at any step.
 */
#include "privatesocket.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "unixsocket.h"
#include "zemkologger.h"

namespace {

constexpr int kBacklog = 20;

bool BindAndListen(int socket, const std::string& path)
{
    UnixSocketAddress address;
    // A path that yields no address is turned down before the unlink, so whatever lies there is
    // left alone.
    if (!MakeUnixSocketAddress(path, address)) {
        zmkLog(LogError, "bind has failed! errno = %i", ENAMETOOLONG);
        return false;
    }
    // Requests carry the user's API key and start uploads: the socket is the user's
    // alone. Linux gives the bound file the socket's own mode.
    if (fchmod(socket, S_IRUSR | S_IWUSR) != 0) {
        zmkLog(LogError, "fchmod of the socket has failed! errno = %i", errno);
        return false;
    }
    // bind fails while a file exists at the path. The result needs no check: a missing file is
    // fine, and one that could not be removed shows up as the bind error.
    unlink(path.c_str());
    if (bind(socket, reinterpret_cast<struct sockaddr*>(&address.address), address.length) != 0) {
        zmkLog(LogError, "bind has failed! errno = %i", errno);
        return false;
    }
    if (listen(socket, kBacklog) != 0) {
        zmkLog(LogError, "listen has failed! errno = %i", errno);
        return false;
    }
    return true;
}

} // namespace

int ListenPrivately(const std::string& path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) {
        zmkLog(LogError, "socket has failed! errno = %i", errno);
        return -1;
    }
    if (!BindAndListen(socket, path)) {
        close(socket);
        return -1;
    }
    return socket;
}
