#pragma once

// agent/engine: the job engine. Owns the IPC server, scanner, service client and
// printer, the host interface they report to, the job records and their queues, and
// the processing and print loops.

#include <QObject>
#include <atomic>
#include <memory>
#include <queue>
#include <string>

#include "ihost.h"
#include "ijobcommands.h"
#include "ipcprotocol.h"
#include "jobqueue.h"
#include "loopthread.h"
#include "printjob.h"
#include "processjob.h"
#include "stoppedjobs.h"
#include "workfolders.h"
#include "workpaths.h"

Q_DECLARE_INTERFACE(IHost, "IHost")

class CIpcServer;
class CScanFlow;
class CZemkoSoap;
class CZemkoPrinter;

// The agent's central object: owns the IPC server, scanner, fax service client and
// printer, routes the plug-in's commands, drains the page and print queues on two
// worker threads, and turns every worker notification into a state record for the
// plug-in connection the job belongs to. Lives on the GUI thread, with the server;
// notifications come from any thread and reach the server through the event loop.
class CZemkoStateMachine : public QObject, public IJobCommands, public IHost
{
    Q_OBJECT
    Q_INTERFACES(IHost)

public:
    // The agent works in the default paths; tests choose their own. The working
    // folders may end up elsewhere (see CWorkFolders): Paths() tells where.
    explicit CZemkoStateMachine(WorkPaths paths = WorkPaths::Defaults());
    ~CZemkoStateMachine() override;

    void Run();
    const WorkPaths& Paths() const { return m_folders.Paths(); }
    // For app/ to put the scan dialogue's windows on it.
    CScanFlow& Scanner() { return *m_pScanner; }

    void DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType) override;
    void SelectScanner(int connection) override;
    void GetSelectedScanner(int connection) override;
    void OnScanState(int connection, ScanState state, int info, std::wstring description) override;
    void OnSelectState(int connection, std::wstring description) override;
    void AddToProcess(CProcessJob job) override;
    void StopScan(int connection, int jobId) override;
    void Print(int connection, const char* apiKey, const char* printingRequest) override;
    void OnPrintState(int connection, PrintState state, std::wstring description) override;
    void SetScanMode(ScanMode mode) override;
    void GetScanMode(int connection) override;

    void OnGetScanMode(int connection, ScanMode mode);
    bool IsLastJob(int jobId);

    void ProcessLoop();
    void PrintLoop();

private:
    // Takes the queue's jobs one at a time, waiting on it, until m_bStop.
    template <typename Job>
    void WorkOff(const char* loopName, CJobQueue<Job>& queue, void (CZemkoStateMachine::*handle)(Job&));
    void ProcessPage(CProcessJob& page);
    // Converts a gray page from the scan folder into a new file of the process folder.
    bool ConvertGrayPage(const CProcessJob& page, std::string& converted);
    void RemoveWorkFile(const std::string& path);
    void RemovePrintFiles(std::queue<std::string> paths);
    void PrintJob(CPrintJob& job);
    void Notify(int connection, int kind, int state, int info, const std::wstring& description);
    void Deliver(int connection, const IpcResponse& record);
    void StopLoops();

    const CWorkFolders m_folders;
    std::unique_ptr<CIpcServer> m_pIpcServer;
    std::unique_ptr<CScanFlow> m_pScanner;
    std::unique_ptr<CZemkoSoap> m_pSoap;
    std::unique_ptr<CZemkoPrinter> m_pPrinter;
    CJobQueue<CProcessJob> m_processQueue;
    CJobQueue<CPrintJob> m_printQueue;
    CLoopThread m_processThread;
    CLoopThread m_printThread;
    std::atomic<bool> m_bStop;
    CStoppedJobs m_stoppedJobs;
};
