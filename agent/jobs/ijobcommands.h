#pragma once

#include "wirecodes.h"

// The plug-in's requests as the IPC server hands them to the job engine, on the
// server's thread. Texts are valid only during the call.
// Implementers are always destroyed as their own class, hence no virtual destructor.
class IJobCommands
{
public:
    virtual void DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType) = 0;
    virtual void SelectScanner(int connection) = 0;
    virtual void GetSelectedScanner(int connection) = 0;
    // Stops the job only when `connection` is the one that started it.
    virtual void StopScan(int connection, int jobId) = 0;
    virtual void Print(int connection, const char* apiKey, const char* printingRequest) = 0;
    virtual void SetScanMode(ScanMode mode) = 0;
    virtual void GetScanMode(int connection) = 0;

protected:
    ~IJobCommands() = default;
};
