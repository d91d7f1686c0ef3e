#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ihost.h"

// A job engine stand-in that records the states reported to it, from any thread.
class RecordingHost final : public IHost
{
public:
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
    };

    void DoScan(int, int, const char*, int, FaxType) override {}
    void SelectScanner(int) override {}
    void GetSelectedScanner(int) override {}
    void StopScan(int) override {}
    void Print(int, const char*, const char*) override {}
    void SetScanMode(int) override {}
    void GetScanMode(int) override {}
    void OnSelectState(int, std::wstring) override {}
    void AddToProcess(CProcessJob) override {}
    void OnScanState(int connection, int state, int info, std::wstring description) override;
    void OnPrintState(int connection, int state, std::wstring description) override;

    std::vector<ScanState> ScanStates() const;
    std::vector<PrintState> PrintStates() const;
    // The state codes in order, progress (4) left out.
    std::vector<int> OutcomeStates() const;
    // The percentages of the progress states in order.
    std::vector<int> Progress() const;

private:
    mutable std::mutex m_lock;
    std::vector<ScanState> m_scanStates;
    std::vector<PrintState> m_printStates;
};
