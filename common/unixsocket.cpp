#include "unixsocket.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <unistd.h>

#include "zemkologger.h"

bool MakeUnixSocketAddress(const std::string& path, UnixSocketAddress& out)
{
    std::memset(&out.address, 0, sizeof(out.address));
    out.address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(out.address.sun_path))
        return false;
    std::memcpy(out.address.sun_path, path.data(), path.size());
    out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    return true;
}

bool PeerUid(int socket, uid_t& uid)
{
    struct ucred peer;
    socklen_t size = sizeof(peer);
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    uid = peer.uid;
    return true;
}

bool PeerIsOurUser(int socket, int level)
{
    uid_t uid = 0;
    if (!PeerUid(socket, uid)) {
        zmkLog(level, "Refused peer on socket %i: no peer credentials, errno = %i", socket, errno);
        return false;
    }
    if (uid != geteuid()) {
        zmkLog(level, "The peer on socket %i runs as user %u, not as ours: refused", socket,
               static_cast<unsigned>(uid));
        return false;
    }
    return true;
}
