#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ihost.h"

// An IHost that writes down every call as text ("DoScan 7 key 9 1") with the
// connection it came for (-1 for calls without one), and can act on a command.
class RecordingHost : public IHost
{
public:
    struct Call {
        std::string text;
        int connection;
    };

    void DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType) override;
    void SelectScanner(int connection) override;
    void GetSelectedScanner(int connection) override;
    void StopScan(int jobId) override;
    void Print(int connection, const char* apiKey, const char* printingRequest) override;
    void SetScanMode(int mode) override;
    void GetScanMode(int connection) override;
    void OnScanState(int connection, int state, int info, std::wstring description) override;
    void OnSelectState(int connection, std::wstring description) override;
    void OnPrintState(int connection, int state, std::wstring description) override;
    void AddToProcess(CProcessJob job) override;

    std::vector<Call> Calls();
    bool WaitForCalls(size_t count, int timeoutMs);

    // Runs on the connection's thread when the command arrives.
    std::function<void(int connection)> onSelectScanner;
    std::function<void(int connection)> onGetSelectedScanner;

private:
    void Record(const std::string& text, int connection);

    std::mutex m_lock;
    std::vector<Call> m_calls;
};
