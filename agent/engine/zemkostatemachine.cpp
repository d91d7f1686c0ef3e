#include "zemkostatemachine.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <queue>
#include <sys/stat.h>
#include <unistd.h>

#include "imageprocessor.h"
#include "ipcserver.h"
#include "postjob.h"
#include "printpageimage.h"
#include "workerthread.h"
#include "zemkologger.h"
#include "zemkoprinter.h"
#include "zemkoscanner.h"
#include "serviceresult.h"
#include "zemkosoap.h"

namespace {

constexpr std::chrono::milliseconds kIdlePoll(1000);
// The agent's exit waits no longer than this for its loops.
constexpr std::chrono::seconds kLoopStopLimit(5);

// A working folder must be a real folder of this user: the folders sit in the shared /tmp.
bool PrepareDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        zmkLog(1, "mkdir %s has failed! errno = %i", path.c_str(), errno);
        return false;
    }
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        zmkLog(1, "lstat %s has failed! errno = %i", path.c_str(), errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
        zmkLog(1, "Refused working folder %s: not a folder of this user", path.c_str());
        return false;
    }
    return true;
}

void RemoveFile(const std::string& path)
{
    remove(path.c_str());
}

void RemoveFiles(std::queue<std::string> paths)
{
    for (; !paths.empty(); paths.pop())
        RemoveFile(paths.front());
}

IpcResponse BuildRecord(int kind, int state, int info, const std::wstring& description)
{
    IpcResponse record = InitIpcResponse();
    record.nCmd = kind;
    record.nState = state;
    record.nInfo = info;
    FillDescription(record, description);
    return record;
}

} // namespace

CZemkoStateMachine::CZemkoStateMachine(WorkPaths paths)
    : QObject(nullptr),
      m_paths(std::move(paths)),
      m_pIpcServer(std::make_unique<CIpcServer>(this, m_paths.socket)),
      m_pScanner(std::make_unique<ZemkoScanner>(this, m_paths.scan)),
      m_pSoap(std::make_unique<CZemkoSoap>(this, m_paths.print)),
      m_pPrinter(std::make_unique<CZemkoPrinter>(this)),
      m_bStop(false),
      m_stoppedJobId(-1)
{
    PrepareDirectories(m_paths);
    m_processThread.Start([this] { ProcessLoop(); });
    m_printThread.Start([this] { PrintLoop(); });
}

CZemkoStateMachine::~CZemkoStateMachine()
{
    const bool loopsEnded = StopLoops();
    DeleteIpcServer();
    // A loop left running still uses the scanner, the fax service client and the
    // printer; the agent is ending, so they are left to the process's end.
    if (loopsEnded)
        return;
    m_pScanner.release();
    m_pSoap.release();
    m_pPrinter.release();
}

// Exchanges with the service in progress are cancelled rather than waited for.
bool CZemkoStateMachine::StopLoops()
{
    m_bStop = true;
    m_pSoap->CancelExchanges();
    const auto until = std::chrono::steady_clock::now() + kLoopStopLimit;
    const bool processEnded = m_processThread.JoinUntil(until);
    const bool printEnded = m_printThread.JoinUntil(until);
    if (!processEnded || !printEnded)
        zmkLog(1, "A worker loop did not end in time and is left behind");
    return processEnded && printEnded;
}

void CZemkoStateMachine::DeleteIpcServer()
{
    std::unique_ptr<CIpcServer> server;
    {
        std::unique_lock<std::shared_mutex> guard(m_ipcServerLock);
        std::swap(server, m_pIpcServer);
    }
}

void CZemkoStateMachine::Run()
{
    zmkLog(4, "Run");
    std::shared_lock<std::shared_mutex> guard(m_ipcServerLock);
    m_pIpcServer->Start();
}

void CZemkoStateMachine::PrepareDirectories(const WorkPaths& paths)
{
    zmkLog(4, "PrepareDirectories");
    if (!PrepareDirectory(paths.root))
        return;
    for (const std::string* folder : {&paths.scan, &paths.process, &paths.print})
        PrepareDirectory(*folder);
}

std::string CZemkoStateMachine::ChangeDirectory(const std::string& path, const std::string& dir)
{
    const size_t slash = path.rfind('/');
    return dir + (slash == std::string::npos ? "/" + path : path.substr(slash));
}

void CZemkoStateMachine::DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType)
{
    zmkLog(4, "DoScan connection = %i, jobId = %i, messageId = %i, faxType = %i", connection, jobId, messageId,
           static_cast<int>(faxType));
    CScanJob job;
    job.jobId = jobId;
    job.connection = connection;
    job.apiKey = apiKey;
    job.messageId = messageId;
    job.faxType = faxType;
    m_pScanner->DoScan(job);
}

void CZemkoStateMachine::SelectScanner(int connection)
{
    m_pScanner->SelectScanner(connection);
}

void CZemkoStateMachine::GetSelectedScanner(int connection)
{
    zmkLog(4, "GetSelectedScanner");
    // Runs on the asking connection's own thread, so that connection is open.
    QueueRecord(connection, ZEMKO_CLIENT_CMD_GET_SCANNER, 0, 0, m_pScanner->GetNameSelectedScanner());
}

void CZemkoStateMachine::OnScanState(int connection, int state, int info, std::wstring description)
{
    Notify(connection, ZEMKO_CLIENT_CMD_SCAN, state, info, description);
}

void CZemkoStateMachine::OnSelectState(int connection, std::wstring description)
{
    Notify(connection, ZEMKO_CLIENT_CMD_SELECT_SCANNER, 0, 0, description);
}

void CZemkoStateMachine::OnPrintState(int connection, int state, std::wstring description)
{
    Notify(connection, ZEMKO_SERVER_STATE_PRINT, state, 0, description);
}

void CZemkoStateMachine::OnGetScanMode(int connection, int mode)
{
    Notify(connection, ZEMKO_SERVER_STATE_SCAN_MODE, mode, 0, std::wstring());
}

void CZemkoStateMachine::Notify(int connection, int kind, int state, int info, const std::wstring& description)
{
    std::shared_lock<std::shared_mutex> guard(m_ipcServerLock);
    if (!m_pIpcServer || !m_pIpcServer->IsOpenedConnection(connection)) {
        zmkLog(4, "Skip command. Unexisting client");
        return;
    }
    m_pIpcServer->SendStateToClient(connection, BuildRecord(kind, state, info, description));
}

void CZemkoStateMachine::QueueRecord(int connection, int kind, int state, int info, const std::wstring& description)
{
    std::shared_lock<std::shared_mutex> guard(m_ipcServerLock);
    if (m_pIpcServer)
        m_pIpcServer->SendStateToClient(connection, BuildRecord(kind, state, info, description));
}

void CZemkoStateMachine::StopScan(int jobId)
{
    zmkLog(4, "StopScan");
    if (m_pScanner->GetCurrentJob() == jobId)
        m_pScanner->Abort();
    if (m_pSoap->GetCurrentJobId() == jobId)
        m_pSoap->Abort();
    m_stoppedJobId = jobId;
    // Pages of the job that wait for processing will never be sent.
    for (const CProcessJob& page : m_processQueue.RemoveIf([jobId](const CProcessJob& p) { return p.jobId == jobId; }))
        RemoveFile(page.filePath);
}

void CZemkoStateMachine::SetScanMode(int mode)
{
    m_pScanner->SetScanMode(mode);
}

void CZemkoStateMachine::GetScanMode(int connection)
{
    OnGetScanMode(connection, m_pScanner->GetScanMode());
}

void CZemkoStateMachine::AddToProcess(CProcessJob job)
{
    zmkLog(4, "AddToProcess");
    m_processQueue.Push(job);
}

bool CZemkoStateMachine::IsLastJob(int jobId)
{
    zmkLog(4, "IsLastJob");
    if (m_pScanner->GetCurrentJobId() == jobId)
        return false;
    return !m_processQueue.Contains([jobId](const CProcessJob& page) { return page.jobId == jobId; });
}

template <typename Job>
void CZemkoStateMachine::WorkOff(const char* loopName, CJobQueue<Job>& queue, void (CZemkoStateMachine::*handle)(Job&))
{
    while (!m_bStop) {
        RunGuarded(loopName, [&] {
            Job job;
            if (!queue.TakeFront(job))
                SleepUnlessStopped(m_bStop, kIdlePoll);
            else
                (this->*handle)(job);
        });
    }
}

void CZemkoStateMachine::ProcessLoop()
{
    WorkOff("ProcessLoop", m_processQueue, &CZemkoStateMachine::ProcessPage);
}

void CZemkoStateMachine::ProcessPage(CProcessJob& page)
{
    // Pages of a stopped job are dropped unreported; their files stay where they are.
    if (page.jobId == m_stoppedJobId)
        return;
    if (page.EndsJobOnly()) {
        OnScanState(page.connection, ZEMKO_SCAN_STATE_JOB_DONE, 0, std::wstring());
        return;
    }
    OnScanState(page.connection, ZEMKO_SCAN_STATE_PROCESSING, 0, std::wstring());
    std::string uploadPath = page.filePath;
    if (page.faxType == FaxTypeGray) {
        uploadPath = ChangeDirectory(page.filePath, m_paths.process);
        const bool converted = CImageProcessor::ProcessGrayPng(page.filePath, uploadPath, page.resolution);
        RemoveFile(page.filePath);
        if (!converted) {
            // A conversion cut short, e.g. by a full disk, leaves part of a file.
            RemoveFile(uploadPath);
            OnScanState(page.connection, ZEMKO_SCAN_STATE_PROCESS_FAILED, 0, std::wstring());
            return;
        }
        // A stop that came during the conversion finds no upload to abort yet.
        if (page.jobId == m_stoppedJobId) {
            RemoveFile(uploadPath);
            return;
        }
    }
    CPostJob post{{page}, uploadPath};
    const int result = m_pSoap->SendFileViaSop(post);
    RemoveFile(uploadPath);
    if (result != kServiceStopped && (page.lastPage || IsLastJob(page.jobId)))
        OnScanState(page.connection, ZEMKO_SCAN_STATE_JOB_DONE, 0, std::wstring());
}

void CZemkoStateMachine::Print(int connection, const char* apiKey, const char* printingRequest)
{
    zmkLog(4, "Print");
    CPrintJob job;
    job.jobId = 0;
    job.connection = connection;
    job.apiKey = apiKey;
    job.printingRequest = printingRequest;
    m_printQueue.Push(job);
}

void CZemkoStateMachine::PrintLoop()
{
    WorkOff("PrintLoop", m_printQueue, &CZemkoStateMachine::PrintJob);
}

void CZemkoStateMachine::PrintJob(CPrintJob& job)
{
    OnPrintState(job.connection, ZEMKO_PRINT_STATE_STARTED, std::wstring());
    std::queue<std::string> files;
    if (m_pSoap->LoadImagesForPrint(job, files) != 0 || files.empty()) {
        zmkLog(1, "LoadImagesForPrint has failed or nothing to print");
        return;
    }
    if (!CPrintPageImage::AllWithinLimit(files)) {
        RemoveFiles(files);
        OnPrintState(job.connection, ZEMKO_PRINT_STATE_REFUSED, std::wstring());
        return;
    }
    OnPrintState(job.connection, ZEMKO_PRINT_STATE_RENDERED, std::wstring());
    m_pPrinter->PrintImages(job.connection, files);
}
