#include "zemkoscanner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <chrono>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "wirecodes.h"
#include "jpegfile.h"
#include "sanelineassembler.h"
#include "saneoptions.h"
#include "sanestatuslog.h"
#include "scansources.h"
#include "scanwindow.h"
#include "selectscannerwindow.h"
#include "waitingdialog.h"
#include "zemkologger.h"
#include "workpaths.h"
#include "zemkosettings.h"

namespace {

constexpr auto kRefreshPeriod = std::chrono::seconds(300);
constexpr auto kDiscoveryPause = std::chrono::seconds(5);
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

void LogFrame(const SANE_Parameters& parameters)
{
    zmkLog(LogTrace, "bytes_per_line is %i", parameters.bytes_per_line);
    zmkLog(LogTrace, "format = %i, channel count = %i, depth = %i width = %i height = %i", int(parameters.format),
           parameters.format == SANE_FRAME_RGB ? 3 : 1, parameters.depth, parameters.pixels_per_line,
           parameters.lines);
}

} // namespace

ZemkoScanner::ZemkoScanner(IHost* host, CWorkFolder scanFolder)
    : QObject(nullptr),
      m_pHost(host),
      m_scanFolder(std::move(scanFolder)),
      m_cache(DeviceCacheFile()),
      // Its worker starts with the first listing.
      m_pLister(std::make_unique<CSaneWorker>(nullptr)),
      m_pSane(std::make_unique<CSaneWorker>([this] {
          SANE_Int version = 0;
          return m_client.Connect(version) == SANE_STATUS_GOOD ? version : 0;
      }))
{
    m_pSelectScannerWindow = new SelectScannerWindow(this, nullptr);
    m_pScanWindow = new ScanWindow(nullptr);
    m_pScanWindow->SetScanDelegate(this);
    m_pWaitingDialog = new CWaitingDialog(this, nullptr);
    connect(this, &ZemkoScanner::EmitScan, this, &ZemkoScanner::OnEmitScan);
    connect(this, &ZemkoScanner::EmitSelectScanner, this, &ZemkoScanner::OnEmitSelectScanner);
    connect(this, &ZemkoScanner::EmitDevicesListed, m_pWaitingDialog, &CWaitingDialog::OnEmitDevicesListed);
    m_scanners = TableOf(m_cache.Load());
    m_pLister->SetIdleTask([this] { ListDevices(); });
    RequestListing();
}

ZemkoScanner::~ZemkoScanner()
{
    // Requests of the cycle still queued are skipped, a running one stops at its
    // next read; the device is closed and the worker ended from the SANE thread.
    m_pSane->SetCurrentJob(-1);
    m_bAbort = true;
    m_pSane->Post(Request::Close, 0, [this] {
        CloseDevice();
        m_client.Stop();
    });
    // A backend that hangs must not hold up the quit for its whole deadline.
    m_pSane->Stop(kQuitGrace, [this] { m_client.Interrupt(); });
    // A listing may take its whole deadline; nobody waits for its result any more.
    m_listClient.Interrupt();
    m_pLister->Stop();
    delete m_pSelectScannerWindow;
    delete m_pScanWindow;
    delete m_pWaitingDialog;
}

// ---- Requests from the job engine -------------------------------------------

void ZemkoScanner::DoScan(CScanJob& job)
{
    zmkLog(LogTrace, "DoScan");
    int idle = 0;
    if (!m_nBusy.compare_exchange_strong(idle, 1)) {
        zmkLog(LogFailedStep, "Scanner is busy, don't do anything");
        return;
    }
    m_bAbort = false;
    m_pSane->SetCurrentJob(++m_nLastCycle);
    m_nJobId = job.jobId;
    m_nConnection = job.connection;
    m_apiKey = job.apiKey;
    m_nMessageId = job.messageId;
    m_faxType = job.faxType;
    emit EmitScan();
}

void ZemkoScanner::SelectScanner(int connection)
{
    zmkLog(LogTrace, "SelectScanner");
    m_nSelectConnection = connection;
    emit EmitSelectScanner();
}

ZemkoScanner::Device ZemkoScanner::GetSelectedScanner()
{
    zmkLog(LogTrace, "GetSelectedScanner");
    const QVariant remembered = ReadSetting(Setting::SelectedScanner);
    if (remembered.isValid()) {
        const QString wanted = remembered.toString().toLower();
        for (const auto& entry : m_scanners) {
            if (QString::fromLatin1(entry.first.c_str()).toLower() == wanted)
                return entry;
        }
    }
    if (m_scanners.empty())
        return {};
    return *m_scanners.begin();
}

std::wstring ZemkoScanner::GetNameSelectedScanner()
{
    zmkLog(LogTrace, "GetNameSelectedScanner");
    return ReadSetting(Setting::SelectedScanner).toString().toStdWString();
}

void ZemkoScanner::SetScanMode(int mode)
{
    zmkLog(LogTrace, "SetScanMode");
    WriteScanMode(mode);
}

int ZemkoScanner::GetScanMode()
{
    zmkLog(LogTrace, "GetScanMode");
    return ReadScanMode();
}

std::string ZemkoScanner::RememberedSource(const std::string& model)
{
    const QVariantMap sources = ReadSetting(Setting::ScanSources).toMap();
    return sources.value(QString::fromLatin1(model.c_str())).toString().toLatin1().toStdString();
}

void ZemkoScanner::RememberSource(const std::string& model, const std::string& source)
{
    QVariantMap sources = ReadSetting(Setting::ScanSources).toMap();
    sources.insert(QString::fromLatin1(model.c_str()), QString::fromLatin1(source.c_str()));
    WriteSetting(Setting::ScanSources, sources);
}

int ZemkoScanner::GetCurrentJob()
{
    zmkLog(LogTrace, "GetCurrentJob");
    return GetCurrentJobId();
}

int ZemkoScanner::GetCurrentJobId()
{
    return m_nBusy ? m_nJobId.load() : -1;
}

bool ZemkoScanner::IsScanningFor(int connection, int jobId)
{
    return GetCurrentJobId() == jobId && m_nConnection == connection;
}

void ZemkoScanner::Abort()
{
    zmkLog(LogTrace, "Abort");
    m_bAbort = true;
}

// ---- GUI thread: waiting for devices, choosing one ---------------------------

void ZemkoScanner::OnEmitScan()
{
    zmkLog(LogTrace, "OnEmitScan");
    if (m_pSane->Version() == 0) {
        EndCycle(Wire(ScanState::NoSane));
        return;
    }
    m_bRelisted = false;
    ContinueWhenListed(m_bPendingScan, &ZemkoScanner::ContinueScan);
}

void ZemkoScanner::OnEmitSelectScanner()
{
    zmkLog(LogTrace, "OnEmitSelectScanner");
    // The window shows the devices known now and takes the fresh listing when it comes.
    RequestListing();
    ContinueWhenListed(m_bPendingSelect, &ZemkoScanner::ContinueSelectScanner);
}

void ZemkoScanner::ContinueWhenListed(std::atomic<bool>& pending, void (ZemkoScanner::*next)())
{
    if (!DeviceTableEmpty()) {
        (this->*next)();
        return;
    }
    WaitForListing(pending);
}

void ZemkoScanner::WaitForListing(std::atomic<bool>& pending)
{
    // Continue carries the action out once a listing has completed.
    pending = true;
    m_bNeedDetect = true;
    RequestListing();
    m_pWaitingDialog->WaitUntilDeviceScannner();
}

void ZemkoScanner::RequestListing()
{
    if (!m_bListing.exchange(true))
        m_pLister->Post(Request::List, 0, [this] { ListDevices(); });
}

bool ZemkoScanner::DeviceScanned()
{
    return !m_bNeedDetect;
}

void ZemkoScanner::Continue()
{
    zmkLog(LogTrace, "Continue");
    // A scan and a choice may both have waited for the same listing.
    const bool lost = std::exchange(m_bListingLost, false);
    if (m_bPendingScan.exchange(false)) {
        if (lost)
            EndCycle(Wire(ScanState::ScannerFailed), kStoppedAnswering);
        else
            ContinueScan();
    }
    if (m_bPendingSelect.exchange(false))
        ContinueSelectScanner();
}

void ZemkoScanner::ContinueSelectScanner()
{
    zmkLog(LogTrace, "ContinueSelectScanner");
    m_pSelectScannerWindow->SetScanners(m_scanners);
    m_pSelectScannerWindow->ShowActivateWindow();
}

void ZemkoScanner::OnSelectScanner(std::string model)
{
    zmkLog(LogTrace, "OnSelectScanner");
    SetScanMode(5);
    const int connection = m_nSelectConnection;
    // The window hands over the text it showed, which read the device's bytes as Latin-1.
    if (connection != 0)
        m_pHost->OnSelectState(connection, QString::fromUtf8(model.c_str()).toStdWString());
}

bool ZemkoScanner::DeviceTableEmpty()
{
    return m_scanners.empty();
}

// ---- GUI thread: the scan cycle ----------------------------------------------

void ZemkoScanner::ContinueScan()
{
    zmkLog(LogTrace, "ContinueScan");
    if (DeviceTableEmpty()) {
        EndCycle(Wire(ScanState::NoScanner));
        return;
    }
    const std::vector<Device> candidates = OpenOrder();
    zmkLog(LogTrace, "Selected scanner is %s", candidates.front().second.c_str());
    m_bCloseAfterPreview = false;
    m_bPreviewRunning = false;
    m_bScanRunning = false;
    PostForJob(Request::Open, [this, candidates](int job) { OpenDevice(job, candidates); });
}

std::vector<ZemkoScanner::Device> ZemkoScanner::OpenOrder()
{
    const Device selected = GetSelectedScanner();
    std::vector<Device> order{selected};
    for (const auto& entry : m_scanners) {
        if (entry.second != selected.second)
            order.push_back(entry);
    }
    return order;
}

void ZemkoScanner::OnOpenFailed(SANE_Status status)
{
    // The devices known may be an old listing's: a device gone, another in its place.
    if (status != SANE_STATUS_DEVICE_BUSY && status != CSaneClient::kNoAnswer && !m_bRelisted) {
        zmkLog(LogEvent, "No scanner opened, listing again");
        m_bRelisted = true;
        WaitForListing(m_bPendingScan);
        return;
    }
    const int state = status == SANE_STATUS_DEVICE_BUSY ? Wire(ScanState::Busy) : Wire(ScanState::ScannerFailed);
    EndCycle(state, status == CSaneClient::kNoAnswer ? kStoppedAnswering : L"");
}

void ZemkoScanner::ShowScanWindow(const std::vector<std::string>& sources, const std::string& source)
{
    m_pScanWindow->ResetAndShow();
    m_pScanWindow->SetSources(sources, source);
}

void ZemkoScanner::OnPreview()
{
    zmkLog(LogTrace, "OnPreview");
    if (m_bPreviewRunning) {
        zmkLog(LogEvent, "Skip preview");
        return;
    }
    const std::string source = m_pScanWindow->GetSelectedSource();
    m_pScanWindow->SetStatusText(QString());
    m_bPreviewRunning = true;
    PostForJob(Request::Preview, [this, source](int job) {
        m_source = source;
        AcquirePreview(job);
    });
}

void ZemkoScanner::OnScan()
{
    zmkLog(LogTrace, "OnScan");
    if (m_bScanRunning) {
        zmkLog(LogEvent, "Skip scan");
        return;
    }
    const QRect area = m_pScanWindow->GetSelectedArea();
    const std::string source = m_pScanWindow->GetSelectedSource();
    m_bStopStack = false;
    m_pScanWindow->SetStatusText(QString());
    m_bScanRunning = true;
    PostForJob(Request::Scan, [this, area, source](int) {
        m_scanArea = area;
        m_source = source;
        AcquireScan();
    });
}

void ZemkoScanner::PostForJob(Request request, std::function<void(int)> task)
{
    const int job = m_pSane->CurrentJob();
    m_pSane->Post(request, job, [job, task = std::move(task)] { task(job); });
}

void ZemkoScanner::OnClose()
{
    zmkLog(LogTrace, "OnClose");
    // A closed window stops a feeder stack as its stop button does; the scan ends the cycle.
    if (m_bScanRunning) {
        m_bStopStack = true;
        return;
    }
    // A running preview still uses the device: it closes it when it stops.
    m_bCloseAfterPreview = true;
    if (!m_bPreviewRunning)
        FinishCloseAfterPreview();
}

void ZemkoScanner::OnStopStack()
{
    zmkLog(LogTrace, "OnStopStack");
    m_bStopStack = true;
}

void ZemkoScanner::FinishCloseAfterPreview()
{
    if (!m_bCloseAfterPreview.exchange(false))
        return;
    EndCycle(0);
}

// ---- Device listing ----------------------------------------------------------

void ZemkoScanner::AddUniqueStringToMap(DeviceTable& table, std::string key, std::string value)
{
    table.emplace(std::move(key), std::move(value));
}

void ZemkoScanner::ListDevices()
{
    zmkLog(LogTrace, "DetectScanners");
    // The scanner is ending: a listing still queued is of no use.
    if (m_pSane->CurrentJob() < 0)
        return;
    m_bListing = true;
    std::vector<CSaneClient::Device> devices;
    SANE_Status status = SANE_STATUS_NO_MEM;
    try {
        status = m_listClient.List(devices);
    } catch (...) {
        zmkLog(LogError, "Error at enumerate scanners");
    }
    LogSaneStatus(LogTrace, "sane_get_devices has finished", status);
    m_bListing = false;
    if (status == SANE_STATUS_GOOD) {
        m_cache.Save(devices);
        m_pLister->Deliver([this, table = TableOf(devices)] { OnDevicesListed(table); });
    } else if (status == CSaneClient::kNoAnswer) {
        m_pLister->Deliver([this] { OnListingLost(); });
    }
    // A listing loads every backend there is: its worker is not kept resident between listings.
    m_listClient.Stop();
    // A backend that hangs in its listing is not asked again soon; a failed listing is.
    const bool settled = status == SANE_STATUS_GOOD || status == CSaneClient::kNoAnswer;
    m_pLister->ScheduleIdleTask(settled ? kRefreshPeriod : kDiscoveryPause);
}

ZemkoScanner::DeviceTable ZemkoScanner::TableOf(const std::vector<CSaneClient::Device>& devices)
{
    DeviceTable table;
    for (const CSaneClient::Device& device : devices) {
        zmkLog(LogTrace, "name %s,  model  %s", device.name.c_str(), device.model.c_str());
        AddUniqueStringToMap(table, device.model, device.name);
    }
    return table;
}

void ZemkoScanner::OnDevicesListed(const DeviceTable& table)
{
    m_scanners = table;
    m_bNeedDetect = false;
    if (m_pSelectScannerWindow->isVisible())
        m_pSelectScannerWindow->SetScanners(m_scanners);
    emit EmitDevicesListed();
}

void ZemkoScanner::OnListingLost()
{
    if (!m_bPendingScan && !m_bPendingSelect)
        return;
    m_bListingLost = true;
    m_bNeedDetect = false;
    emit EmitDevicesListed();
}

// ---- SANE thread: opening and acquisition ------------------------------------

void ZemkoScanner::OpenDevice(int job, const std::vector<Device>& candidates)
{
    CloseDevice();
    SANE_Status status = SANE_STATUS_INVAL;
    for (const Device& candidate : candidates) {
        CScanSources sources;
        status = m_client.Open(candidate.second, sources);
        if (status == SANE_STATUS_GOOD) {
            Opened(job, candidate, sources);
            return;
        }
        // A busy device is the user's, a silent one costs a whole deadline: neither is passed over.
        if (status == SANE_STATUS_DEVICE_BUSY || status == CSaneClient::kNoAnswer || job != m_pSane->CurrentJob()) {
            LogSaneStatus(LogTrace, "sane_open has failed", status);
            break;
        }
        LogSaneStatus(LogFailedStep, ("sane_open of " + candidate.second + " has failed, skipped").c_str(), status);
    }
    m_pSane->Deliver(job, [this, status] { OnOpenFailed(status); });
}

void ZemkoScanner::Opened(int job, const Device& device, const CScanSources& sources)
{
    m_bDeviceOpen = true;
    m_selectedScanner = device;
    const std::string remembered = RememberedSource(device.first);
    const std::string source = sources.Offers(remembered) ? remembered : sources.current;
    m_pSane->Deliver(job, [this, names = sources.names, source] { ShowScanWindow(names, source); });
}

void ZemkoScanner::AcquirePreview(int job)
{
    Sheet outcome = Sheet::Failed;
    QByteArray png;
    try {
        outcome = RunPreview(png);
    } catch (const cv::Exception& e) {
        zmkLog(LogError, "cv ex %s", e.what());
    } catch (...) {
        zmkLog(LogError, "unhandled exception");
    }
    CancelFrame();
    const bool fed = CScanSources::IsFeeder(m_source);
    m_pSane->Deliver(job, [this, outcome, png, fed] { EndPreview(outcome, png, fed); });
}

void ZemkoScanner::CancelFrame()
{
    if (m_bDeviceOpen && m_client.Cancel() == CSaneClient::kNoAnswer)
        m_bDeviceOpen = false;
}

void ZemkoScanner::EndPreview(Sheet outcome, const QByteArray& png, bool fed)
{
    m_bPreviewRunning = false;
    if (outcome == Sheet::Done) {
        m_pScanWindow->SetPreviewImage(png);
        if (fed)
            m_pScanWindow->ShowSheetFed();
        m_pScanWindow->EnableControlls();
        FinishCloseAfterPreview();
        return;
    }
    if (outcome == Sheet::NoPaper) {
        ReportEmptyFeeder();
        FinishCloseAfterPreview();
        return;
    }
    m_pScanWindow->hide();
    m_bCloseAfterPreview = false;
    // A preview stopped from the page ends its cycle without a state.
    EndCycle(outcome == Sheet::Stopped ? 0 : Wire(ScanState::ScannerFailed),
             outcome == Sheet::Lost ? kStoppedAnswering : L"");
}

ZemkoScanner::Sheet ZemkoScanner::RunPreview(QByteArray& png)
{
    if (!Configure(false))
        return Sheet::Lost;
    SANE_Parameters parameters{};
    const Sheet started = StartFrame(parameters);
    if (started != Sheet::Done)
        return started;
    zmkLog(LogTrace, "Begin preview");
    CSaneLineAssembler lines(parameters, 1);
    LogFrame(parameters);
    const SANE_Status status = ReadFrame(lines, [this] { return bool(m_bAbort); });
    if (m_bAbort && status == SANE_STATUS_GOOD) {
        zmkLog(LogEvent, "Preview aborted");
        return Sheet::Stopped;
    }
    if (status == CSaneClient::kNoAnswer)
        return Sheet::Lost;
    if (status != SANE_STATUS_EOF) {
        LogSaneStatus(LogTrace, "sane_read has returned", status);
        zmkLog(LogEvent, "Image hasn't been scanned");
        return Sheet::Failed;
    }
    zmkLog(LogEvent, "Image has been scanned succesfully");
    // The preview goes to the window in memory; it never becomes a file.
    std::vector<unsigned char> encoded;
    if (!lines.Encode(".png", encoded))
        return Sheet::Failed;
    png = QByteArray(reinterpret_cast<const char*>(encoded.data()), int(encoded.size()));
    return Sheet::Done;
}

// The page hears of an empty feeder, or of one whose every sheet was blank; the window
// stays open for another try.
void ZemkoScanner::ReportEmptyFeeder(int blankSheets)
{
    zmkLog(LogFailedStep, "The document feeder is empty after %d blank sheets", blankSheets);
    const wchar_t* const description = blankSheets > 0 ? kAllSheetsBlank : kEmptyFeeder;
    PostToScanWindow([description](ScanWindow& window) {
        window.EndStack();
        window.SetStatusText(QString::fromWCharArray(description));
    });
    ReportState(m_nConnection, Wire(ScanState::ScannerFailed), 0, description);
}

void ZemkoScanner::AcquireScan()
{
    try {
        RunScan();
    } catch (const cv::Exception& e) {
        zmkLog(LogError, "Cv Scan exception %s", e.what());
        m_bScanRunning = false;
        EndCycle(Wire(ScanState::ScannerFailed));
    } catch (...) {
        zmkLog(LogError, "Unhandled exception");
        m_bScanRunning = false;
        EndCycle(Wire(ScanState::ScannerFailed));
    }
}

void ZemkoScanner::RunScan()
{
    if (!Configure(true)) {
        EndStack(0, 0, Sheet::Lost, false);
        return;
    }
    // A feeder goes on sheet after sheet until it reports that it is empty.
    const bool feeder = CScanSources::IsFeeder(m_source);
    m_preparer = CSheetPreparer::ForStack(feeder);
    int pages = 0;
    int blanks = 0;
    Sheet last;
    do {
        const int page = pages + 1;
        if (feeder)
            PostToScanWindow([page, blanks](ScanWindow& window) { window.ShowStackPage(page, blanks); });
        last = GuardedSheet(feeder);
        if (last == Sheet::Done)
            pages = page;
        if (last == Sheet::Blank)
            ++blanks;
    } while (feeder && (last == Sheet::Done || last == Sheet::Blank));
    EndStack(pages, blanks, last, feeder);
    zmkLog(LogTrace, "leave scan thread");
}

void ZemkoScanner::EndStack(int pages, int blanks, Sheet last, bool feeder)
{
    if (last == Sheet::NoPaper && pages == 0) {
        CancelFrame();
        ReportEmptyFeeder(blanks);
        m_bScanRunning = false;
        return;
    }
    int failure = last == Sheet::Failed || last == Sheet::Lost ? Wire(ScanState::ScannerFailed) : 0;
    const std::wstring description = last == Sheet::Lost ? kStoppedAnswering : L"";
    // The job's end follows its last page; a stop from the page ends it unsent.
    if (feeder && pages > 0 && !m_bAbort) {
        if (failure != 0)
            ReportState(m_nConnection, failure, 0, description);
        failure = 0;
        m_pHost->AddToProcess(PageJob(std::string(), true));
    }
    // The device is closed by the request EndCycle queues: a slow close never keeps the
    // scanner busy, and the next cycle's open waits behind it.
    CancelFrame();
    if (feeder) {
        PostToScanWindow([](ScanWindow& window) {
            window.hide();
            window.EndStack();
        });
    }
    m_bScanRunning = false;
    EndCycle(failure, description);
}

// A sheet that throws ends the stack like a failed read: the pages before it still go out.
ZemkoScanner::Sheet ZemkoScanner::GuardedSheet(bool feeder)
{
    try {
        return ScanSheet(feeder);
    } catch (const cv::Exception& e) {
        zmkLog(LogError, "Cv Scan exception %s", e.what());
    } catch (...) {
        zmkLog(LogError, "Unhandled exception");
    }
    return Sheet::Failed;
}

ZemkoScanner::Sheet ZemkoScanner::ScanSheet(bool feeder)
{
    SANE_Parameters parameters{};
    const Sheet started = StartFrame(parameters);
    if (started != Sheet::Done)
        return started;
    // A stop that came while the sheet was fed ends the stack before the sheet is announced.
    if (feeder && Stopping())
        return Sheet::Stopped;
    CSaneLineAssembler lines(parameters, 1);
    LogFrame(parameters);
    // A sheet that may turn out blank is announced only once it is known to hold content.
    const bool judged = m_preparer.SkipsBlankSheets();
    if (!judged)
        AnnounceSheet();
    zmkLog(LogTrace, "begin scanning");

    const SANE_Status status = ReadFrame(lines, [this] { return Stopping(); });
    if (status == CSaneClient::kNoAnswer)
        return Sheet::Lost;
    const bool scanned = status == SANE_STATUS_EOF;
    if (!scanned)
        LogSaneStatus(LogError, "sane_read returned", status);
    zmkLog(LogTrace, "quit scan loop %d", int(scanned));
    if (!scanned) {
        zmkLog(LogTrace, "aborted %d", int(Stopping()));
        return Stopping() ? Sheet::Stopped : Sheet::Failed;
    }
    // A straightened sheet is a new image; the assembled one stays as read.
    cv::Mat sheet = lines.Image().Image();
    const CSheetPreparer::Outcome outcome = m_preparer.Prepare(sheet, m_nResolution);
    zmkLog(LogTrace, "sheet outcome %d", int(outcome));
    if (outcome == CSheetPreparer::Outcome::Blank)
        return Sheet::Blank;
    if (judged)
        AnnounceSheet();
    return SavePage(sheet, !feeder);
}

void ZemkoScanner::AnnounceSheet()
{
    const std::wstring description = GetFormattedDescription(m_selectedScanner.first, m_nResolution);
    zmkLog(LogTrace, "description %S", description.c_str());
    ReportState(m_nConnection, Wire(ScanState::Started), kScanStartedInfo, description);
}

ZemkoScanner::Sheet ZemkoScanner::StartFrame(SANE_Parameters& parameters)
{
    const SANE_Status status = m_client.Start(parameters);
    if (status == CSaneClient::kNoAnswer) {
        m_bDeviceOpen = false;
        return Sheet::Lost;
    }
    if (status != SANE_STATUS_GOOD) {
        LogSaneStatus(LogTrace, "sane_start has failed", status);
        return status == SANE_STATUS_NO_DOCS ? Sheet::NoPaper : Sheet::Failed;
    }
    zmkLog(LogTrace, "format is %i", int(parameters.format));
    if (!CSaneOptions::CheckSaneFormat(&parameters) || !CSaneLineAssembler::CheckFrame(parameters))
        return Sheet::Failed;
    return Sheet::Done;
}

bool ZemkoScanner::Configure(bool scan)
{
    if (!m_source.empty())
        RememberSource(m_selectedScanner.first, m_source);
    if (m_client.Configure(scan, m_scanArea, m_source, m_nResolution) != CSaneClient::kNoAnswer)
        return true;
    m_bDeviceOpen = false;
    return false;
}

SANE_Status ZemkoScanner::ReadFrame(CSaneLineAssembler& lines, const std::function<bool()>& stop)
{
    SANE_Status status = SANE_STATUS_GOOD;
    std::vector<unsigned char> chunk;
    while (status == SANE_STATUS_GOOD && !stop()) {
        status = m_client.Read(chunk);
        zmkLog(LogTrace, "sane_read %s (%i) recv length = %zu", sane_strstatus(status), int(status), chunk.size());
        if (status == CSaneClient::kNoAnswer) {
            m_bDeviceOpen = false;
            break;
        }
        if ((status == SANE_STATUS_GOOD || status == SANE_STATUS_EOF) && lines.Add(chunk) != SANE_STATUS_GOOD)
            status = SANE_STATUS_NO_MEM;
    }
    return status;
}

ZemkoScanner::Sheet ZemkoScanner::SavePage(const cv::Mat& image, bool lastPage)
{
    RememberScanner(QString::fromLatin1(m_selectedScanner.first.c_str()));
    std::string path;
    const bool saved = SaveImage(image, m_faxType == FaxType::Gray ? ".png" : ".jpg", path);
    zmkLog(LogTrace, "cvSaveImage %i", int(saved));
    if (!saved)
        return Sheet::Failed;
    // A page stopped from the page is never sent.
    if (m_bAbort) {
        m_scanFolder.Remove(path);
        return Sheet::Stopped;
    }
    // The processing loop takes the page at once and reports 3: 2 must be out before.
    ReportState(m_nConnection, Wire(ScanState::Scanned));
    m_pHost->AddToProcess(PageJob(path, lastPage));
    return Sheet::Done;
}

CProcessJob ZemkoScanner::PageJob(const std::string& path, bool lastPage) const
{
    CProcessJob job;
    job.jobId = m_nJobId;
    job.connection = m_nConnection;
    job.apiKey = m_apiKey;
    job.messageId = m_nMessageId;
    job.faxType = m_faxType;
    job.filePath = path;
    job.resolution = m_nResolution;
    job.lastPage = lastPage;
    return job;
}

bool ZemkoScanner::SaveImage(const cv::Mat& image, const std::string& extension, std::string& path)
{
    zmkLog(LogTrace, "SaveImage");
    if (extension != ".jpg") {
        std::vector<unsigned char> encoded;
        return !image.empty() && cv::imencode(extension, image, encoded) &&
               m_scanFolder.WriteFile(extension, encoded, path);
    }
    // A colour page is the largest: encoded into its file as it goes, never held twice.
    const int fd = m_scanFolder.CreateFile(extension, path);
    if (fd < 0)
        return false;
    if (CJpegFile::Write(image, fd))
        return true;
    m_scanFolder.Remove(path);
    return false;
}

std::wstring ZemkoScanner::GetFormattedDescription(const std::string& model, int resolution)
{
    zmkLog(LogTrace, "GetFormattedDescription");
    // Built by a JSON writer: a model name may hold quotes, backslashes or any byte.
    const QJsonObject description{{"name", QString::fromStdWString(WidenLatin1(model))},
                                  {"dpi", QString::number(resolution)},
                                  {"mode", "5"},
                                  {"cs", "1"}};
    return QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact)).toStdWString();
}

// ---- Cycle ends --------------------------------------------------------------

void ZemkoScanner::ReportState(int connection, int state, int info, const std::wstring& description)
{
    m_pHost->OnScanState(connection, state, info, description);
}

void ZemkoScanner::CloseDevice()
{
    if (!m_bDeviceOpen)
        return;
    m_client.Close();
    m_bDeviceOpen = false;
}

void ZemkoScanner::EndCycle(int state, const std::wstring& description)
{
    const int connection = m_nConnection;
    // Queued before the scanner takes requests again, so it never closes the next cycle's device.
    m_pSane->Post(Request::Close, 0, [this] { CloseDevice(); });
    m_nBusy = 0;
    if (state != 0)
        ReportState(connection, state, 0, description);
}

void ZemkoScanner::PostToScanWindow(std::function<void(ScanWindow&)> action)
{
    ScanWindow* window = m_pScanWindow;
    QMetaObject::invokeMethod(window, [window, action] { action(*window); }, Qt::QueuedConnection);
}
