#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "ihost.h"

// A host that records the print states it is told, from any thread.
class RecordingHost : public IHost
{
public:
    using PrintState = std::pair<int, int>; // connection, state

    std::vector<PrintState> PrintStates();

    void DoScan(int, int, const char*, int, FaxType) override {}
    void SelectScanner(int) override {}
    void GetSelectedScanner(int) override {}
    void StopScan(int) override {}
    void Print(int, const char*, const char*) override {}
    void SetScanMode(int) override {}
    void GetScanMode(int) override {}
    void OnScanState(int, int, int, std::wstring) override {}
    void OnSelectState(int, std::wstring) override {}
    void OnPrintState(int connection, int state, std::wstring description) override;
    void AddToProcess(CProcessJob) override {}

private:
    std::mutex m_lock;
    std::vector<PrintState> m_printStates;
};
