#pragma once

#include <string>

#include "ihost.h"
#include "scanjob.h"

// SANE scanner: discovery, remembered scanner and mode, scan cycle.
class ZemkoScanner
{
public:
    explicit ZemkoScanner(IHost* host);
    ~ZemkoScanner();

    void DoScan(CScanJob& job);
    void SelectScanner(int connection);
    std::wstring GetNameSelectedScanner();
    void SetScanMode(int mode);
    int GetScanMode();
    int GetCurrentJob();
    int GetCurrentJobId();
    void Abort();

private:
    IHost* m_pHost;
};
