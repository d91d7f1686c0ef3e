#pragma once

#include <string>

#include "wirecodes.h"
#include "processjob.h"

// The one interface through which the agent's workers reach the job engine.
// Implementers are always destroyed as their own class, hence no virtual destructor.
class IHost
{
public:
    virtual void DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType) = 0;
    virtual void SelectScanner(int connection) = 0;
    virtual void GetSelectedScanner(int connection) = 0;
    // Stops the job only when `connection` is the one that started it.
    virtual void StopScan(int connection, int jobId) = 0;
    virtual void Print(int connection, const char* apiKey, const char* printingRequest) = 0;
    virtual void SetScanMode(int mode) = 0;
    virtual void GetScanMode(int connection) = 0;
    virtual void OnScanState(int connection, int state, int info, std::wstring description) = 0;
    virtual void OnSelectState(int connection, std::wstring description) = 0;
    virtual void OnPrintState(int connection, int state, std::wstring description) = 0;
    virtual void AddToProcess(CProcessJob job) = 0;

protected:
    ~IHost() = default;
};
