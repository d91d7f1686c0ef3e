/*
 * Declares a host that stands in for the agent in scanner tests: what the scanner reports goes
 * into lists, which a test reads as snapshots while it pumps events.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ihost.h"

struct RecordedScanState {
    int connection;
    int state;
    int info;
    std::wstring description;
};

struct RecordedSelectState {
    int connection;
    // Holds the description passed to OnSelectState.
    std::wstring model;
};

// An IHost that records what the scanner reports, from any thread.
class RecordingHost : public IHost
{
public:
    // Calls with an empty body leave no trace in the lists.
    void DoScan(int, int, const char*, int, FaxType) override {}
    void SelectScanner(int) override {}
    void GetSelectedScanner(int) override {}
    void StopScan(int) override {}
    void Print(int, const char*, const char*) override {}
    void SetScanMode(int mode) override;
    void GetScanMode(int) override {}
    void OnScanState(int connection, int state, int info, std::wstring description) override;
    void OnSelectState(int connection, std::wstring description) override;
    void OnPrintState(int, int, std::wstring) override {}
    void AddToProcess(CProcessJob job) override;

    // Each call returns a fresh copy, so a reference into the result lasts no longer than that
    // copy, and later reports need a new call.
    std::vector<RecordedScanState> ScanStates();
    std::vector<int> StateCodes();
    std::vector<RecordedSelectState> SelectStates();
    std::vector<int> ScanModes();
    std::vector<CProcessJob> Jobs();

private:
    // Guards all the lists below.
    std::mutex m_lock;
    std::vector<RecordedScanState> m_scanStates;
    std::vector<RecordedSelectState> m_selectStates;
    std::vector<int> m_scanModes;
    std::vector<CProcessJob> m_jobs;
};
