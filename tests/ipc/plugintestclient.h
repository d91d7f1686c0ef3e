#pragma once

#include <string>
#include <vector>

#include "ipcprotocol.h"

// The plug-in's side of a real connection to the agent's socket, for tests.
class PluginTestClient
{
public:
    PluginTestClient() = default;
    ~PluginTestClient();
    PluginTestClient(const PluginTestClient&) = delete;
    PluginTestClient& operator=(const PluginTestClient&) = delete;

    // Connects, retrying while the server is not yet listening.
    bool Connect(const std::string& socketPath, int timeoutMs = 3000);
    void Close();
    int Fd() const { return m_nSocket; }
    // Process id of the server at the other end; -1 when unknown.
    int ServerPid() const;

    bool Send(const IpcRequest& request);
    bool SendBytes(const void* data, size_t size);

    // One record, waiting up to `timeoutMs` for it to begin.
    bool Receive(IpcResponse& response, int timeoutMs);
    // Every record that arrives until none has come for `quietMs`.
    std::vector<IpcResponse> ReceiveUntilQuiet(int quietMs);
    // Whether the server has closed this connection within `timeoutMs`.
    bool WaitForClose(int timeoutMs);

private:
    int m_nSocket = -1;
};

IpcRequest MakeRequest(int cmd);
IpcRequest MakeScanRequest(int jobId, const std::string& apiKey, int messageId, int faxType);
IpcRequest MakePrintRequest(const std::string& apiKey, const std::string& printCmd);
std::wstring DescriptionOf(const IpcResponse& response);
