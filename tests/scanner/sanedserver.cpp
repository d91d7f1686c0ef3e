#include "sanedserver.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopbackaddress.h"

bool SanedServer::Start(const std::string& address)
{
    m_address = address;
    if (m_address.empty()) {
        const int probe = BindLoopbackSanePort(m_address);
        if (probe < 0)
            return false;
        close(probe);
    }
    // Clients on loopback come from 127.0.0.1 whatever address they dial.
    m_served.WriteFile("saned.conf", "127.0.0.0/8\n");
    std::vector<std::string> env = m_served.Environment();
    const std::string log = m_served.File("saned.log");
    if (!m_saned.Start("/usr/sbin/saned", "saned", {"-l", "-e", "-d", "1", "-b", m_address}, env, log))
        return false;
    return WaitUntil([this] { return Accepting() || !m_saned.Running(); }, 5000) && m_saned.Running();
}

void SanedServer::Stop()
{
    if (!m_saned.Running())
        return;
    // saned serves each connection from a child of its own, in its process group.
    kill(-m_saned.Pid(), SIGKILL);
    m_saned.Kill();
}

bool SanedServer::Accepting() const
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(kSanePort);
    inet_pton(AF_INET, m_address.c_str(), &at.sin_addr);
    const bool accepted = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0;
    if (fd >= 0)
        close(fd);
    return accepted;
}
