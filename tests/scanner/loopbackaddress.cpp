#include "loopbackaddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

int BindLoopbackSanePort(std::string& address)
{
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> part(2, 254);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string candidate =
            "127." + std::to_string(part(pick)) + "." + std::to_string(part(pick)) + "." + std::to_string(part(pick));
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(kSanePort);
        inet_pton(AF_INET, candidate.c_str(), &at.sin_addr);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0) {
            address = candidate;
            return fd;
        }
        if (fd >= 0)
            close(fd);
    }
    return -1;
}
