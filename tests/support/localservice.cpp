/*
 * Runs a script as a child process and learns its port from a file the script writes, since it is
 * started with port 0. Control() then talks to that port over a plain loopback socket, one
 * connection per request, and Stop() ends the child. The folder given to Start() holds both the
 * port file and the log that Output() reads.
 */
#include "localservice.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

LocalService::~LocalService()
{
    Stop();
}

bool LocalService::Start(const std::string& interpreter, const std::string& script,
                         const std::vector<std::string>& options, const std::string& folder)
{
    m_folder = folder;
    const std::string portFile = folder + "/port";
    // A port file from an earlier start would otherwise end the wait at once with an old port.
    std::remove(portFile.c_str());
    std::vector<std::string> args = {script, "--port", "0", "--port-file", portFile};
    args.insert(args.end(), options.begin(), options.end());
    if (!m_process.Start(interpreter, "python3", args, {}, folder + "/output.log"))
        return false;
    // Also ends when the process dies, so a script that fails at startup does not cost the full 10
    // seconds.
    const bool listening = WaitUntil([&] { return !ReadFileText(portFile).empty() || !m_process.Running(); }, 10000);
    // Text such as "8080" gives 8080; an empty file or a timeout gives 0, which counts as not
    // started.
    m_port = listening ? std::atoi(ReadFileText(portFile).c_str()) : 0;
    return m_port > 0;
}

void LocalService::Stop()
{
    if (!m_process.Running())
        return;
    m_process.Signal(SIGTERM);
    if (!m_process.Wait(3000))
        m_process.Kill();
}

std::string LocalService::Output() const
{
    return ReadFileText(m_folder + "/output.log");
}

bool LocalService::Control(const std::string& json) const
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const std::string request = "POST /control HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                    "Content-Type: application/json\r\nContent-Length: " +
                                    std::to_string(json.size()) + "\r\n\r\n" + json;
        // MSG_NOSIGNAL turns a connection closed by the service into a failed send instead of a
        // SIGPIPE that would end the tests.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            // Reads until the service closes the connection, which the "Connection: close" header
            // asks for; there is no timeout.
            for (ssize_t got; (got = recv(fd, buffer, sizeof(buffer), 0)) > 0;)
                reply.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    // The first 12 characters hold the protocol version and status code. An empty or shorter reply
    // compares unequal and gives false.
    return reply.compare(0, 12, "HTTP/1.0 200") == 0 || reply.compare(0, 12, "HTTP/1.1 200") == 0;
}
