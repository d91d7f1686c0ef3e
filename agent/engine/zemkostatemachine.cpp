#include "zemkostatemachine.h"

#include <queue>
#include <vector>

#include "imageprocessor.h"
#include "sheetpreparer.h"
#include "ipcserver.h"
#include "postjob.h"
#include "printpageimage.h"
#include "workerthread.h"
#include "zemkologger.h"
#include "zemkoprinter.h"
#include "scanflow.h"
#include "serviceresult.h"
#include "zemkosoap.h"

namespace {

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
      m_folders(CWorkFolders::Open(paths)),
      m_pIpcServer(std::make_unique<CIpcServer>(this, paths.socket)),
      m_pScanner(std::make_unique<CScanFlow>(this, m_folders.Scan())),
      m_pSoap(std::make_unique<CZemkoSoap>(this, std::vector<CWorkFolder>{m_folders.Scan(), m_folders.Process()},
                                          m_folders.Print())),
      m_pPrinter(std::make_unique<CZemkoPrinter>(this, m_folders.Print())),
      m_bStop(false)
{
    m_processThread.Start([this] { ProcessLoop(); });
    m_printThread.Start([this] { PrintLoop(); });
}

// Requests stop first; then the loops, which use the scanner, the fax service client
// and the printer; then those, in the reverse order of their creation.
CZemkoStateMachine::~CZemkoStateMachine()
{
    m_pIpcServer.reset();
    StopLoops();
    m_pPrinter.reset();
    m_pSoap.reset();
    m_pScanner.reset();
}

// Exchanges with the service in progress are cancelled rather than waited for.
void CZemkoStateMachine::StopLoops()
{
    m_bStop = true;
    m_processQueue.Close();
    m_printQueue.Close();
    m_pSoap->CancelExchanges();
    m_processThread.Join();
    m_printThread.Join();
}

void CZemkoStateMachine::Run()
{
    zmkLog(LogTrace, "Run");
    m_pIpcServer->Start();
}

void CZemkoStateMachine::DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType)
{
    zmkLog(LogTrace, "DoScan connection = %i, jobId = %i, messageId = %i, faxType = %i", connection, jobId, messageId,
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
    zmkLog(LogTrace, "GetSelectedScanner");
    Notify(connection, Wire(Command::GetScanner), 0, 0, m_pScanner->GetNameSelectedScanner());
}

void CZemkoStateMachine::OnScanState(int connection, ScanState state, int info, std::wstring description)
{
    Notify(connection, Wire(Command::Scan), Wire(state), info, description);
}

void CZemkoStateMachine::OnSelectState(int connection, std::wstring description)
{
    Notify(connection, Wire(Command::SelectScanner), 0, 0, description);
}

void CZemkoStateMachine::OnPrintState(int connection, PrintState state, std::wstring description)
{
    Notify(connection, Wire(RecordKind::PrintState), Wire(state), 0, description);
}

void CZemkoStateMachine::OnGetScanMode(int connection, ScanMode mode)
{
    Notify(connection, Wire(RecordKind::ScanMode), Wire(mode), 0, std::wstring());
}

// Records of every thread take the same way, in the order they were reported.
void CZemkoStateMachine::Notify(int connection, int kind, int state, int info, const std::wstring& description)
{
    const IpcResponse record = BuildRecord(kind, state, info, description);
    QMetaObject::invokeMethod(this, [this, connection, record] { Deliver(connection, record); }, Qt::QueuedConnection);
}

void CZemkoStateMachine::Deliver(int connection, const IpcResponse& record)
{
    if (!m_pIpcServer || !m_pIpcServer->IsOpenedConnection(connection)) {
        zmkLog(LogTrace, "Skip command. Unexisting client");
        return;
    }
    m_pIpcServer->SendStateToClient(connection, record);
}

void CZemkoStateMachine::StopScan(int connection, int jobId)
{
    zmkLog(LogTrace, "StopScan");
    // Only the connection that started a job may stop it.
    if (m_pScanner->IsScanningFor(connection, jobId))
        m_pScanner->Abort();
    const bool uploadingOurs = m_processQueue.InHand(
        [connection, jobId](const CProcessJob& page) { return page.connection == connection && page.jobId == jobId; });
    if (uploadingOurs && m_pSoap->GetCurrentJobId() == jobId)
        m_pSoap->Abort();
    m_stoppedJobs.Add(connection, jobId);
    // Pages of the job that wait for processing will never be sent.
    const auto waiting = m_processQueue.RemoveIf(
        [connection, jobId](const CProcessJob& page) { return page.connection == connection && page.jobId == jobId; });
    for (const CProcessJob& page : waiting)
        RemoveWorkFile(page.filePath);
}

void CZemkoStateMachine::SetScanMode(ScanMode mode)
{
    m_pScanner->SetScanMode(mode);
}

void CZemkoStateMachine::GetScanMode(int connection)
{
    OnGetScanMode(connection, m_pScanner->GetScanMode());
}

void CZemkoStateMachine::AddToProcess(CProcessJob job)
{
    zmkLog(LogTrace, "AddToProcess");
    m_processQueue.Push(job);
}

bool CZemkoStateMachine::IsLastJob(int jobId)
{
    zmkLog(LogTrace, "IsLastJob");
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
            if (queue.WaitAndTake(job))
                (this->*handle)(job);
        });
        queue.Finish();
    }
}

void CZemkoStateMachine::ProcessLoop()
{
    WorkOff("ProcessLoop", m_processQueue, &CZemkoStateMachine::ProcessPage);
}

void CZemkoStateMachine::ProcessPage(CProcessJob& page)
{
    // A feeder stack's end follows its last page: the sheet steps' data goes until the next stack.
    if (page.EndsJobOnly())
        CSheetPreparer::EndConversionOfStack();
    // Pages of a stopped job are dropped unreported; their files stay where they are.
    if (m_stoppedJobs.Contains(page.connection, page.jobId))
        return;
    if (page.EndsJobOnly()) {
        OnScanState(page.connection, ScanState::JobDone, 0, std::wstring());
        return;
    }
    OnScanState(page.connection, ScanState::Processing, 0, std::wstring());
    std::string uploadPath = page.filePath;
    if (page.faxType == FaxTypeGray) {
        const bool converted = ConvertGrayPage(page, uploadPath);
        RemoveWorkFile(page.filePath);
        if (!converted) {
            OnScanState(page.connection, ScanState::ProcessFailed, 0, std::wstring());
            return;
        }
        // A stop that came during the conversion finds no upload to abort yet.
        if (m_stoppedJobs.Contains(page.connection, page.jobId)) {
            RemoveWorkFile(uploadPath);
            return;
        }
    }
    CPostJob post{{page}, uploadPath};
    const int result = m_pSoap->SendFileViaSop(post);
    RemoveWorkFile(uploadPath);
    // The page is done: only other pages of the job may keep it from ending now.
    m_processQueue.Finish();
    if (result != kServiceStopped && (page.lastPage || IsLastJob(page.jobId)))
        OnScanState(page.connection, ScanState::JobDone, 0, std::wstring());
}

bool CZemkoStateMachine::ConvertGrayPage(const CProcessJob& page, std::string& converted)
{
    // The scanned page is decoded as it is read, never held encoded beside itself.
    const int scanned = m_folders.Scan().OpenForReading(page.filePath);
    std::vector<unsigned char> faxPage;
    return scanned >= 0 &&
           CImageProcessor::ProcessGrayPngFile(scanned, page.resolution, faxPage,
                                               CSheetPreparer::ForConversion(page.sheetSteps)) &&
           m_folders.Process().WriteFile(".png", faxPage, converted);
}

void CZemkoStateMachine::RemoveWorkFile(const std::string& path)
{
    for (const CWorkFolder* folder : {&m_folders.Scan(), &m_folders.Process()})
        if (folder->Holds(path))
            folder->Remove(path);
}

void CZemkoStateMachine::RemovePrintFiles(std::queue<std::string> paths)
{
    for (; !paths.empty(); paths.pop())
        m_folders.Print().Remove(paths.front());
}

void CZemkoStateMachine::Print(int connection, const char* apiKey, const char* printingRequest)
{
    zmkLog(LogTrace, "Print");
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
    OnPrintState(job.connection, PrintState::Started, std::wstring());
    std::queue<std::string> files;
    if (m_pSoap->LoadImagesForPrint(job, files) != 0 || files.empty()) {
        zmkLog(LogError, "LoadImagesForPrint has failed or nothing to print");
        return;
    }
    if (!CPrintPageImage::AllWithinLimit(m_folders.Print(), files)) {
        RemovePrintFiles(files);
        OnPrintState(job.connection, PrintState::Refused, std::wstring());
        return;
    }
    OnPrintState(job.connection, PrintState::Rendered, std::wstring());
    m_pPrinter->PrintImages(job.connection, files);
}
