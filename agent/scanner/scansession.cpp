#include "scansession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

#include "devicedirectory.h"
#include "sanelineassembler.h"
#include "saneworker.h"
#include "statustexts.h"
#include "zemkologger.h"
#include "zemkosettings.h"

namespace {

// How long a quit waits for the SANE thread to close the device before it ends the worker.
constexpr auto kQuitGrace = std::chrono::seconds(5);
using Request = CSaneWorker::Request;
const wchar_t* const kEmptyFeeder = L"В устройстве подачи нет бумаги";
const wchar_t* const kAllSheetsBlank = L"Все листы пустые";
const wchar_t* const kStoppedAnswering = L"Сканер перестал отвечать";

// Model strings are bytes; each byte becomes the character of the same code.
std::wstring WidenLatin1(const std::string& text)
{
    std::wstring wide;
    for (unsigned char byte : text)
        wide += wchar_t(byte);
    return wide;
}

const wchar_t* LostText(SheetOutcome outcome)
{
    return outcome == SheetOutcome::Lost ? kStoppedAnswering : L"";
}

} // namespace

CScanSession::CScanSession(IHost* host, CWorkFolder scanFolder)
    : QObject(nullptr),
      m_pHost(host),
      m_pages(std::move(scanFolder)),
      m_pSane(std::make_unique<CSaneWorker>([this] { return m_link.Connect(); }))
{
}

CScanSession::~CScanSession()
{
    // Requests of the cycle still queued are skipped, a running one stops at its
    // next read; the device is closed and the worker ended from the SANE thread.
    m_pSane->SetCurrentJob(-1);
    m_bAbort = true;
    m_pSane->Post(Request::Close, 0, [this] {
        m_link.Close();
        m_link.Stop();
    });
    // A backend that hangs must not hold up the quit for its whole deadline.
    m_pSane->Stop(kQuitGrace, [this] { m_link.Interrupt(); });
}

bool CScanSession::Available() const
{
    return m_pSane->Version() != 0;
}

bool CScanSession::Begin(const CScanJob& job)
{
    if (m_bBusy.exchange(true)) {
        zmkLog(LogFailedStep, "Scanner is busy, don't do anything");
        return false;
    }
    m_bAbort = false;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        m_job = job;
    }
    m_pSane->SetCurrentJob(++m_nLastCycle);
    return true;
}

void CScanSession::End(std::optional<ScanState> state, const std::wstring& description)
{
    // Queued before the session takes jobs again, so it never closes the next cycle's device.
    m_pSane->Post(Request::Close, 0, [this] { m_link.Close(); });
    m_bBusy = false;
    if (state)
        ReportState(*state, 0, description);
}

int CScanSession::CurrentJobId() const
{
    if (!m_bBusy)
        return -1;
    std::lock_guard<std::mutex> lock(m_jobLock);
    return m_job.jobId;
}

bool CScanSession::IsScanningFor(int connection, int jobId) const
{
    if (!m_bBusy)
        return false;
    std::lock_guard<std::mutex> lock(m_jobLock);
    return m_job.jobId == jobId && m_job.connection == connection;
}

// ---- GUI thread: requests of the cycle ---------------------------------------

void CScanSession::Open(const std::vector<ScanDevice>& candidates)
{
    zmkLog(LogTrace, "Selected scanner is %s", candidates.front().name.c_str());
    const int cycle = m_pSane->CurrentJob();
    m_pSane->Post(Request::Open, cycle, [this, cycle, candidates] { OpenDevice(cycle, candidates); });
}

void CScanSession::Preview(const std::string& source)
{
    const int cycle = m_pSane->CurrentJob();
    m_pSane->Post(Request::Preview, cycle, [this, cycle, source] {
        m_source = source;
        AcquirePreview(cycle);
    });
}

void CScanSession::Scan(const QRect& area, const std::string& source)
{
    m_bStopStack = false;
    const int cycle = m_pSane->CurrentJob();
    m_pSane->Post(Request::Scan, cycle, [this, cycle, area, source] {
        m_area = area;
        m_source = source;
        AcquireScan(cycle);
    });
}

// ---- SANE thread: opening and the preview ------------------------------------

void CScanSession::OpenDevice(int cycle, const std::vector<ScanDevice>& candidates)
{
    CScanSources sources;
    const ScanStatus status =
        m_link.Open(candidates, [this, cycle] { return cycle == m_pSane->CurrentJob(); }, m_device, sources);
    if (status != ScanStatus::Good) {
        m_pSane->Deliver(cycle, [this, status] { emit OpenFailed(status); });
        return;
    }
    const std::string remembered = CDeviceDirectory::RememberedSource(m_device.model);
    const std::string source = sources.Offers(remembered) ? remembered : sources.current;
    m_pSane->Deliver(cycle, [this, names = sources.names, source] { emit Opened(names, source); });
}

void CScanSession::AcquirePreview(int cycle)
{
    SheetOutcome outcome = SheetOutcome::Failed;
    QByteArray png;
    try {
        outcome = RunPreview(png);
    } catch (const cv::Exception& e) {
        zmkLog(LogError, "cv ex %s", e.what());
    } catch (...) {
        zmkLog(LogError, "unhandled exception");
    }
    m_link.CancelFrame();
    if (outcome == SheetOutcome::NoPaper)
        ReportEmptyFeeder(cycle);
    const bool fed = CScanSources::IsFeeder(m_source);
    m_pSane->Deliver(cycle, [this, outcome, png, fed] { emit PreviewEnded(outcome, png, fed); });
}

SheetOutcome CScanSession::RunPreview(QByteArray& png)
{
    if (!Configure(false))
        return SheetOutcome::Lost;
    CFrameParameters parameters;
    const SheetOutcome started = m_link.StartFrame(parameters);
    if (started != SheetOutcome::Done)
        return started;
    zmkLog(LogTrace, "Begin preview");
    CSaneLineAssembler lines(parameters, 1);
    const ScanStatus status = m_link.ReadFrame(lines, [this] { return bool(m_bAbort); });
    if (m_bAbort && status == ScanStatus::Good) {
        zmkLog(LogEvent, "Preview aborted");
        return SheetOutcome::Stopped;
    }
    if (status == CSaneClient::kNoAnswer)
        return SheetOutcome::Lost;
    if (status != ScanStatus::Eof) {
        LogScanStatus(LogTrace, "sane_read has returned", status);
        zmkLog(LogEvent, "Image hasn't been scanned");
        return SheetOutcome::Failed;
    }
    zmkLog(LogEvent, "Image has been scanned succesfully");
    // The preview goes to the window in memory; it never becomes a file.
    std::vector<unsigned char> encoded;
    if (!lines.Encode(".png", encoded))
        return SheetOutcome::Failed;
    png = QByteArray(reinterpret_cast<const char*>(encoded.data()), int(encoded.size()));
    return SheetOutcome::Done;
}

bool CScanSession::Configure(bool scan)
{
    if (!m_source.empty())
        CDeviceDirectory::RememberSource(m_device.model, m_source);
    return m_link.Configure(scan, m_area, m_source, m_nResolution);
}

// ---- SANE thread: the scan ---------------------------------------------------

void CScanSession::AcquireScan(int cycle)
{
    try {
        RunScan(cycle);
        return;
    } catch (const cv::Exception& e) {
        zmkLog(LogError, "Cv Scan exception %s", e.what());
    } catch (...) {
        zmkLog(LogError, "Unhandled exception");
    }
    m_pSane->Deliver(cycle, [this] { emit ScanEnded(true); });
    End(ScanState::ScannerFailed);
}

void CScanSession::RunScan(int cycle)
{
    if (!Configure(true)) {
        EndStack(cycle, 0, 0, SheetOutcome::Lost, false);
        return;
    }
    // A feeder goes on sheet after sheet until it reports that it is empty.
    const bool feeder = CScanSources::IsFeeder(m_source);
    bool gray;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        gray = m_job.faxType == FaxType::Gray;
    }
    // A gray page is darkened and turned in its conversion, beside the next sheet's scan; a
    // colour page, uploaded as saved, takes every step here.
    m_preparer = CSheetPreparer::ForStack(feeder, gray);
    int pages = 0;
    int blanks = 0;
    SheetOutcome last;
    do {
        const int page = pages + 1;
        if (feeder)
            m_pSane->Deliver(cycle, [this, page, blanks] { emit SheetStarted(page, blanks); });
        last = GuardedSheet(feeder);
        if (last == SheetOutcome::Done)
            pages = page;
        if (last == SheetOutcome::Blank)
            ++blanks;
    } while (feeder && (last == SheetOutcome::Done || last == SheetOutcome::Blank));
    // A colour stack's orientation worker ends with the stack, not with the next one.
    m_preparer = CSheetPreparer(false, false);
    EndStack(cycle, pages, blanks, last, feeder);
    zmkLog(LogTrace, "leave scan thread");
}

void CScanSession::EndStack(int cycle, int pages, int blanks, SheetOutcome last, bool feeder)
{
    if (last == SheetOutcome::NoPaper && pages == 0) {
        m_link.CancelFrame();
        ReportEmptyFeeder(cycle, blanks);
        m_pSane->Deliver(cycle, [this] { emit ScanEnded(false); });
        return;
    }
    const bool failed = last == SheetOutcome::Failed || last == SheetOutcome::Lost;
    std::optional<ScanState> failure;
    if (failed)
        failure = ScanState::ScannerFailed;
    const std::wstring description = LostText(last);
    // The job's end follows its last page; a stop from the page ends it unsent.
    if (feeder && pages > 0 && !m_bAbort) {
        if (failure)
            ReportState(*failure, 0, description);
        failure.reset();
        m_pHost->AddToProcess(PageJob(std::string(), true));
    }
    // The device is closed by the request End queues: a slow close never keeps the
    // session busy, and the next cycle's open waits behind it.
    m_link.CancelFrame();
    if (feeder)
        m_pSane->Deliver(cycle, [this] { emit StackEnded(); });
    m_pSane->Deliver(cycle, [this] { emit ScanEnded(true); });
    End(failure, description);
}

// A sheet that throws ends the stack like a failed read: the pages before it still go out.
SheetOutcome CScanSession::GuardedSheet(bool feeder)
{
    try {
        return ScanSheet(feeder);
    } catch (const cv::Exception& e) {
        zmkLog(LogError, "Cv Scan exception %s", e.what());
    } catch (...) {
        zmkLog(LogError, "Unhandled exception");
    }
    return SheetOutcome::Failed;
}

SheetOutcome CScanSession::ScanSheet(bool feeder)
{
    CFrameParameters parameters;
    const SheetOutcome started = m_link.StartFrame(parameters);
    if (started != SheetOutcome::Done)
        return started;
    // A stop that came while the sheet was fed ends the stack before the sheet is announced.
    if (feeder && Stopping())
        return SheetOutcome::Stopped;
    CSaneLineAssembler lines(parameters, 1);
    // A sheet that may turn out blank is announced only once it is known to hold content.
    const bool judged = m_preparer.SkipsBlankSheets();
    if (!judged)
        AnnounceSheet();
    zmkLog(LogTrace, "begin scanning");

    const ScanStatus status = m_link.ReadFrame(lines, [this] { return Stopping(); });
    if (status == CSaneClient::kNoAnswer)
        return SheetOutcome::Lost;
    const bool scanned = status == ScanStatus::Eof;
    zmkLog(LogTrace, "quit scan loop %d", int(scanned));
    if (!scanned) {
        LogScanStatus(LogError, "sane_read returned", status);
        zmkLog(LogTrace, "aborted %d", int(Stopping()));
        return Stopping() ? SheetOutcome::Stopped : SheetOutcome::Failed;
    }
    // A straightened sheet is a new image; the assembled one stays as read.
    cv::Mat sheet = lines.Image().Image();
    const CSheetPreparer::Outcome outcome = m_preparer.Prepare(sheet, m_nResolution);
    zmkLog(LogTrace, "sheet outcome %d", int(outcome));
    if (outcome == CSheetPreparer::Outcome::Blank)
        return SheetOutcome::Blank;
    if (judged)
        AnnounceSheet();
    return SavePage(sheet, !feeder);
}

void CScanSession::AnnounceSheet()
{
    const std::wstring description = FormattedDescription(m_device.model, m_nResolution);
    zmkLog(LogTrace, "description %S", description.c_str());
    ReportState(ScanState::Started, kScanStartedInfo, description);
}

// The page hears of an empty feeder, or of one whose every sheet was blank; the window
// stays open for another try.
void CScanSession::ReportEmptyFeeder(int cycle, int blankSheets)
{
    zmkLog(LogFailedStep, "The document feeder is empty after %d blank sheets", blankSheets);
    const wchar_t* const description = blankSheets > 0 ? kAllSheetsBlank : kEmptyFeeder;
    m_pSane->Deliver(cycle, [this, text = QString::fromWCharArray(description)] { emit FeederEmpty(text); });
    ReportState(ScanState::ScannerFailed, 0, description);
}

SheetOutcome CScanSession::SavePage(const cv::Mat& image, bool lastPage)
{
    RememberScanner(QString::fromLatin1(m_device.model.c_str()), QString::fromLatin1(m_device.name.c_str()));
    std::string path;
    FaxType faxType;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        faxType = m_job.faxType;
    }
    const bool saved = m_pages.Save(image, faxType, path);
    zmkLog(LogTrace, "cvSaveImage %i", int(saved));
    if (!saved)
        return SheetOutcome::Failed;
    // A page stopped from the page is never sent.
    if (m_bAbort) {
        m_pages.Remove(path);
        return SheetOutcome::Stopped;
    }
    // The processing loop takes the page at once and reports 3: 2 must be out before.
    ReportState(ScanState::Scanned);
    m_pHost->AddToProcess(PageJob(path, lastPage));
    return SheetOutcome::Done;
}

CProcessJob CScanSession::PageJob(const std::string& path, bool lastPage) const
{
    CProcessJob job;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        static_cast<CScanJob&>(job) = m_job;
    }
    job.filePath = path;
    job.resolution = m_nResolution;
    job.lastPage = lastPage;
    job.sheetSteps = {m_preparer.LeavesDarkening(), m_preparer.Deskews(), m_preparer.LeavesTurning()};
    return job;
}

void CScanSession::ReportState(ScanState state, int info, const std::wstring& description)
{
    int connection;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        connection = m_job.connection;
    }
    m_pHost->OnScanState(connection, state, info, description);
}

std::wstring CScanSession::FormattedDescription(const std::string& model, int resolution)
{
    zmkLog(LogTrace, "GetFormattedDescription");
    // Built by a JSON writer: a model name may hold quotes, backslashes or any byte.
    const QJsonObject description{{"name", QString::fromStdWString(WidenLatin1(model))},
                                  {"dpi", QString::number(resolution)},
                                  {"mode", "5"},
                                  {"cs", "1"}};
    return QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact)).toStdWString();
}
