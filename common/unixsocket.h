#pragma once

// What both ends of the local socket do alike: address it and make sure the peer
// runs as this user, since requests carry the user's API key.

#include <string>
#include <sys/socket.h>
#include <sys/un.h>

struct UnixSocketAddress {
    sockaddr_un address;
    socklen_t length;
};

// False when the path does not fit into sun_path.
bool MakeUnixSocketAddress(const std::string& path, UnixSocketAddress& out);

// The peer's user id, from the kernel; false when it is not known.
bool PeerUid(int socket, uid_t& uid);

// True when the peer runs as our effective user; logs the refusal at `level`.
bool PeerIsOurUser(int socket, int level);
