#include "loopbacklistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Waits up to a tenth of a second for the descriptor to become readable.
bool Readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 100) > 0;
}

} // namespace

LoopbackListener::LoopbackListener()
{
    m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(m_nListen, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(m_nListen, 4) == 0 &&
        getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_nPort = ntohs(address.sin_port);
    m_thread = std::thread(&LoopbackListener::Serve, this);
}

LoopbackListener::~LoopbackListener()
{
    m_bStop = true;
    m_thread.join();
    close(m_nListen);
}

std::string LoopbackListener::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
}

std::string LoopbackListener::Received()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

void LoopbackListener::Serve()
{
    while (!m_bStop && !Readable(m_nListen)) {
    }
    if (m_bStop)
        return;
    const int client = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
    m_bConnected = true;
    char buffer[4096];
    // The client waits for an answer that never comes: hang up once it has been
    // quiet for two seconds, so that it fails instead of waiting for ever.
    int quietPolls = 0;
    while (!m_bStop && quietPolls < 20) {
        if (!Readable(client)) {
            ++quietPolls;
            continue;
        }
        quietPolls = 0;
        const ssize_t got = read(client, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        std::lock_guard<std::mutex> guard(m_lock);
        m_received.append(buffer, static_cast<size_t>(got));
    }
    close(client);
}
