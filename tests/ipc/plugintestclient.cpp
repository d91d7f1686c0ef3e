#include "plugintestclient.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "recordio.h"

namespace {

bool WaitReadable(int fd, int timeoutMs)
{
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

} // namespace

PluginTestClient::~PluginTestClient()
{
    Close();
}

bool PluginTestClient::Connect(const std::string& socketPath, int timeoutMs)
{
    struct sockaddr_un address;
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        m_nSocket = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(m_nSocket, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) == 0)
            return true;
        Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int PluginTestClient::ServerPid() const
{
    struct ucred peer;
    socklen_t size = sizeof(peer);
    if (getsockopt(m_nSocket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return -1;
    return peer.pid;
}

void PluginTestClient::Close()
{
    if (m_nSocket >= 0)
        close(m_nSocket);
    m_nSocket = -1;
}

bool PluginTestClient::Send(const IpcRequest& request)
{
    return SendRecord(m_nSocket, request) == RecordIoResult::Done;
}

bool PluginTestClient::SendBytes(const void* data, size_t size)
{
    return SendRecord(m_nSocket, data, size) == RecordIoResult::Done;
}

bool PluginTestClient::Receive(IpcResponse& response, int timeoutMs)
{
    if (!WaitReadable(m_nSocket, timeoutMs))
        return false;
    return ReceiveRecord(m_nSocket, response) == RecordIoResult::Done;
}

std::vector<IpcResponse> PluginTestClient::ReceiveUntilQuiet(int quietMs)
{
    std::vector<IpcResponse> records;
    IpcResponse response;
    while (Receive(response, quietMs))
        records.push_back(response);
    return records;
}

bool PluginTestClient::WaitForClose(int timeoutMs)
{
    char byte;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!WaitReadable(m_nSocket, 50))
            continue;
        const ssize_t n = recv(m_nSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n > 0)
            return false;
    }
    return false;
}

IpcRequest MakeRequest(int cmd)
{
    IpcRequest request = InitIpcRequest();
    request.nCmd = cmd;
    return request;
}

IpcRequest MakeScanRequest(int jobId, const std::string& apiKey, int messageId, int faxType)
{
    IpcRequest request = MakeRequest(Wire(Command::Scan));
    request.nJobId = jobId;
    FillNarrowField(request.szApikey, apiKey);
    request.nMessageId = messageId;
    request.nFaxType = faxType;
    return request;
}

IpcRequest MakePrintRequest(const std::string& apiKey, const std::string& printCmd)
{
    IpcRequest request = MakeRequest(Wire(Command::Print));
    FillNarrowField(request.szApikey, apiKey);
    FillNarrowField(request.szPrintCmd, printCmd);
    return request;
}

std::wstring DescriptionOf(const IpcResponse& response)
{
    return std::wstring(response.szDescription, wcsnlen(response.szDescription, ZEMKO_DESCRIPTION_SIZE));
}
