#pragma once

#include <string>

#include "processjob.h"
#include "wirecodes.h"

// What the agent's capabilities report to the job engine: states of their jobs and
// the pages they hand on. Called from any thread.
// Implementers are always destroyed as their own class, hence no virtual destructor.
class IHost
{
public:
    virtual void OnScanState(int connection, ScanState state, int info, std::wstring description) = 0;
    virtual void OnSelectState(int connection, std::wstring description) = 0;
    virtual void OnPrintState(int connection, PrintState state, std::wstring description) = 0;
    virtual void AddToProcess(CProcessJob job) = 0;

protected:
    ~IHost() = default;
};
