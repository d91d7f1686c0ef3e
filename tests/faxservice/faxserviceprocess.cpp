#include "faxserviceprocess.h"

#include <QJsonDocument>
#include <QString>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

FaxServiceProcess::~FaxServiceProcess()
{
    Stop();
}

bool FaxServiceProcess::Start(const std::vector<std::string>& options)
{
    const std::string portFile = m_dir.File("port");
    std::vector<std::string> args = {FAXSERVICE_SCRIPT, "--port", "0", "--port-file", portFile, "--store", StoreDir()};
    args.insert(args.end(), options.begin(), options.end());
    if (!m_process.Start(PYTHON3_PROGRAM, "python3", args, {}, m_dir.File("output.log")))
        return false;
    const bool listening = WaitUntil([&] { return !ReadFileText(portFile).empty() || !m_process.Running(); }, 10000);
    m_port = listening ? std::atoi(ReadFileText(portFile).c_str()) : 0;
    return m_port > 0;
}

void FaxServiceProcess::Stop()
{
    if (!m_process.Running())
        return;
    m_process.Signal(SIGTERM);
    if (!m_process.Wait(3000))
        m_process.Kill();
}

std::string FaxServiceProcess::Url(const std::string& scheme, const std::string& host) const
{
    return scheme + "://" + host + ":" + std::to_string(m_port) + "/services/zemkoplugin";
}

std::vector<QJsonObject> FaxServiceProcess::Journal() const
{
    std::vector<QJsonObject> entries;
    std::istringstream lines(ReadFileText(StoreDir() + "/journal.jsonl"));
    for (std::string line; std::getline(lines, line);)
        entries.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return entries;
}

std::string FaxServiceProcess::Output() const
{
    return ReadFileText(m_dir.File("output.log"));
}

bool FaxServiceProcess::Control(const std::string& json)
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
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = recv(fd, buffer, sizeof(buffer), 0)) > 0;)
                reply.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return reply.compare(0, 12, "HTTP/1.0 200") == 0 || reply.compare(0, 12, "HTTP/1.1 200") == 0;
}
