#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ihost.h"
#include "ijobcommands.h"

// A job engine stand-in for tests: records every command and report made to it, from any thread,
// both as text ("DoScan 7 key 9 1", with the connection it came for, -1 for calls
// without one) and as typed notifications, and can act on a command.
class RecordingHost : public IJobCommands, public IHost
{
public:
    struct Call {
        std::string text;
        int connection;
    };
    struct ScanState {
        int connection;
        int state;
        int info;
        std::wstring description;
    };
    struct PrintState {
        int connection;
        int state;
        std::wstring description;
        bool operator==(const PrintState& other) const
        {
            return connection == other.connection && state == other.state && description == other.description;
        }
    };
    struct SelectState {
        int connection;
        std::wstring model;
    };

    void DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType) override;
    void SelectScanner(int connection) override;
    void GetSelectedScanner(int connection) override;
    void StopScan(int connection, int jobId) override;
    void Print(int connection, const char* apiKey, const char* printingRequest) override;
    void SetScanMode(ScanMode mode) override;
    void GetScanMode(int connection) override;
    void OnScanState(int connection, ::ScanState state, int info, std::wstring description) override;
    void OnSelectState(int connection, std::wstring description) override;
    void OnPrintState(int connection, ::PrintState state, std::wstring description) override;
    void AddToProcess(CProcessJob job) override;

    std::vector<Call> Calls() const;
    // Forgets everything recorded so far.
    void Clear();
    bool WaitForCalls(size_t count, int timeoutMs) const;

    std::vector<ScanState> ScanStates() const;
    // Every scan state code in order.
    std::vector<int> StateCodes() const;
    // The scan state codes in order, progress (4) left out.
    std::vector<int> OutcomeStates() const;
    // The percentages of the progress states in order.
    std::vector<int> Progress() const;
    std::vector<PrintState> PrintStates() const;
    std::vector<SelectState> SelectStates() const;
    std::vector<CProcessJob> Jobs() const;

    // Run on the caller's thread when the command arrives, before the call is recorded.
    std::function<void(int connection)> onSelectScanner;
    std::function<void(int connection)> onGetSelectedScanner;

private:
    void Record(const std::string& text, int connection);

    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    std::vector<ScanState> m_scanStates;
    std::vector<PrintState> m_printStates;
    std::vector<SelectState> m_selectStates;
    std::vector<CProcessJob> m_jobs;
};
