#include "zemkoscanner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <opencv2/core.hpp>
#include <sys/time.h>

#include "ipcprotocol.h"
#include "sanelineassembler.h"
#include "scansources.h"
#include "scanwindow.h"
#include "selectscannerwindow.h"
#include "waitingdialog.h"
#include "zemkologger.h"
#include "zemkosettings.h"

namespace {

constexpr uint32_t kRefreshSeconds = 300;
constexpr auto kDiscoveryPause = std::chrono::seconds(5);
const wchar_t* const kEmptyFeeder = L"В устройстве подачи нет бумаги";

void SaneAuthcallback(SANE_String_Const, SANE_Char*, SANE_Char*)
{
    zmkLog(4, "SaneAuthcallback");
}

uint32_t GetTimestamp()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return uint32_t(now.tv_sec);
}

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
    zmkLog(4, "bytes_per_line is %i", parameters.bytes_per_line);
    zmkLog(4, "format = %i, channel count = %i, depth = %i width = %i height = %i", int(parameters.format),
           parameters.format == SANE_FRAME_RGB ? 3 : 1, parameters.depth, parameters.pixels_per_line,
           parameters.lines);
}

} // namespace

ZemkoScanner::ZemkoScanner(IHost* host, CWorkFolder scanFolder)
    : QObject(nullptr), m_pHost(host), m_scanFolder(std::move(scanFolder))
{
    if (sane_init(&m_nSaneVersion, SaneAuthcallback) != SANE_STATUS_GOOD) {
        zmkLog(1, "Unable to init sane");
        m_nSaneVersion = 0;
    }
    m_pSelectScannerWindow = new SelectScannerWindow(this, nullptr);
    m_pScanWindow = new ScanWindow(nullptr);
    m_pScanWindow->SetScanDelegate(this);
    m_pWaitingDialog = new CWaitingDialog(this, nullptr);
    m_detectThread = std::thread([this] { DetectScanners(); });
    connect(this, &ZemkoScanner::EmitScan, this, &ZemkoScanner::OnEmitScan);
    connect(this, &ZemkoScanner::EmitSelectScanner, this, &ZemkoScanner::OnEmitSelectScanner);
}

ZemkoScanner::~ZemkoScanner()
{
    // The discovery thread is stopped and joined rather than cancelled: a
    // thread cancelled inside SANE would leave the backends in a torn state.
    {
        std::lock_guard<std::mutex> lock(m_detectLock);
        m_bStopDetect = true;
    }
    m_detectWake.notify_all();
    m_detectThread.join();
    m_bAbort = true;
    for (std::thread* acquisition : {&m_previewThread, &m_scanThread}) {
        if (acquisition->joinable())
            acquisition->join();
    }
    CloseDevice();
    if (m_nSaneVersion != 0)
        sane_exit();
    delete m_pSelectScannerWindow;
    delete m_pScanWindow;
    delete m_pWaitingDialog;
}

// ---- Requests from the job engine -------------------------------------------

void ZemkoScanner::DoScan(CScanJob& job)
{
    zmkLog(4, "DoScan");
    int idle = 0;
    if (!m_nBusy.compare_exchange_strong(idle, 1)) {
        zmkLog(2, "Scanner is busy, don't do anything");
        return;
    }
    m_bAbort = false;
    m_nJobId = job.jobId;
    m_nConnection = job.connection;
    m_apiKey = job.apiKey;
    m_nMessageId = job.messageId;
    m_faxType = job.faxType;
    emit EmitScan();
}

void ZemkoScanner::SelectScanner(int connection)
{
    zmkLog(4, "SelectScanner");
    m_nSelectConnection = connection;
    emit EmitSelectScanner();
}

std::pair<std::string, std::string> ZemkoScanner::GetSelectedScanner()
{
    zmkLog(4, "GetSelectedScanner");
    const QVariant remembered = ReadSetting(Setting::SelectedScanner);
    std::lock_guard<std::mutex> lock(m_scannersLock);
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
    zmkLog(4, "GetNameSelectedScanner");
    return ReadSetting(Setting::SelectedScanner).toString().toStdWString();
}

void ZemkoScanner::SetScanMode(int mode)
{
    zmkLog(4, "SetScanMode");
    WriteScanMode(mode);
}

int ZemkoScanner::GetScanMode()
{
    zmkLog(4, "GetScanMode");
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
    zmkLog(4, "GetCurrentJob");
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
    zmkLog(4, "Abort");
    m_bAbort = true;
}

// ---- GUI thread: waiting for devices, choosing one ---------------------------

void ZemkoScanner::OnEmitScan()
{
    zmkLog(4, "OnEmitScan");
    if (m_nSaneVersion == 0) {
        EndCycle(ZEMKO_SCAN_STATE_NO_SANE);
        return;
    }
    ContinueWhenListed(m_bPendingScan, &ZemkoScanner::ContinueScan);
}

void ZemkoScanner::OnEmitSelectScanner()
{
    zmkLog(4, "OnEmitSelectScanner");
    ContinueWhenListed(m_bPendingSelect, &ZemkoScanner::ContinueSelectScanner);
}

void ZemkoScanner::ContinueWhenListed(std::atomic<bool>& pending, void (ZemkoScanner::*next)())
{
    if (!DeviceTableEmpty()) {
        (this->*next)();
        return;
    }
    // Continue carries the action out once a listing has completed.
    pending = true;
    {
        std::lock_guard<std::mutex> lock(m_detectLock);
        m_bNeedDetect = true;
    }
    m_detectWake.notify_all();
    m_pWaitingDialog->WaitUntilDeviceScannner();
}

bool ZemkoScanner::DeviceScanned()
{
    return !m_bNeedDetect;
}

void ZemkoScanner::Continue()
{
    zmkLog(4, "Continue");
    // A scan and a choice may both have waited for the same listing.
    if (m_bPendingScan.exchange(false))
        ContinueScan();
    if (m_bPendingSelect.exchange(false))
        ContinueSelectScanner();
}

void ZemkoScanner::ContinueSelectScanner()
{
    zmkLog(4, "ContinueSelectScanner");
    DeviceTable scanners;
    {
        std::lock_guard<std::mutex> lock(m_scannersLock);
        scanners = m_scanners;
    }
    m_pSelectScannerWindow->SetScanners(std::move(scanners));
    m_pSelectScannerWindow->ShowActivateWindow();
}

void ZemkoScanner::OnSelectScanner(std::string model)
{
    zmkLog(4, "OnSelectScanner");
    m_pHost->SetScanMode(5);
    const int connection = m_nSelectConnection;
    // The window hands over the text it showed, which read the device's bytes as Latin-1.
    if (connection != 0)
        m_pHost->OnSelectState(connection, QString::fromUtf8(model.c_str()).toStdWString());
}

bool ZemkoScanner::DeviceTableEmpty()
{
    std::lock_guard<std::mutex> lock(m_scannersLock);
    return m_scanners.empty();
}

// ---- GUI thread: the scan cycle ----------------------------------------------

void ZemkoScanner::ContinueScan()
{
    zmkLog(4, "ContinueScan");
    if (DeviceTableEmpty()) {
        EndCycle(ZEMKO_SCAN_STATE_NO_SCANNER);
        return;
    }
    const std::pair<std::string, std::string> selected = GetSelectedScanner();
    zmkLog(4, "Selected scanner is %s", selected.second.c_str());
    if (selected.second.empty()) {
        EndCycle(ZEMKO_SCAN_STATE_NO_SCANNER);
        return;
    }
    SANE_Status status;
    {
        std::lock_guard<std::mutex> lock(m_saneLock);
        if (m_hDevice) {
            sane_close(m_hDevice);
            m_hDevice = nullptr;
        }
        status = sane_open(selected.second.c_str(), &m_hDevice);
        if (status != SANE_STATUS_GOOD)
            m_hDevice = nullptr;
    }
    if (status != SANE_STATUS_GOOD) {
        zmkLog(4, "sane_open has failed %i", int(status));
        EndCycle(status == SANE_STATUS_DEVICE_BUSY ? ZEMKO_SCAN_STATE_BUSY : ZEMKO_SCAN_STATE_SCANNER_FAILED);
        return;
    }
    m_options.FetchOptions(m_hDevice);
    m_selectedScanner = selected;
    m_bCloseAfterPreview = false;
    m_pScanWindow->ResetAndShow();
    OfferSources();
}

void ZemkoScanner::OfferSources()
{
    const CScanSources sources = CScanSources::Read(m_hDevice, m_options.SourceIndex());
    const std::string remembered = RememberedSource(m_selectedScanner.first);
    m_pScanWindow->SetSources(sources.names, sources.Offers(remembered) ? remembered : sources.current);
}

void ZemkoScanner::OnPreview()
{
    zmkLog(4, "OnPreview");
    if (m_bPreviewRunning) {
        zmkLog(3, "Skip preview");
        return;
    }
    m_source = m_pScanWindow->GetSelectedSource();
    m_pScanWindow->SetStatusText(QString());
    StartAcquisition(m_previewThread, m_bPreviewRunning, &ZemkoScanner::PreviewThread);
}

void ZemkoScanner::OnScan()
{
    zmkLog(4, "OnScan");
    if (m_bScanRunning) {
        zmkLog(3, "Skip scan");
        return;
    }
    m_scanArea = m_pScanWindow->GetSelectedArea();
    m_source = m_pScanWindow->GetSelectedSource();
    m_bStopStack = false;
    m_pScanWindow->SetStatusText(QString());
    StartAcquisition(m_scanThread, m_bScanRunning, &ZemkoScanner::ScanThread);
}

void ZemkoScanner::StartAcquisition(std::thread& thread, std::atomic<bool>& running, void (ZemkoScanner::*entry)())
{
    // The previous thread has cleared its flag and is at most returning.
    if (thread.joinable())
        thread.join();
    running = true;
    thread = std::thread([this, entry] { (this->*entry)(); });
}

void ZemkoScanner::OnClose()
{
    zmkLog(4, "OnClose");
    // A closed window stops a feeder stack as its stop button does; the scan thread ends the cycle.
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
    zmkLog(4, "OnStopStack");
    m_bStopStack = true;
}

void ZemkoScanner::FinishCloseAfterPreview()
{
    if (!m_bCloseAfterPreview.exchange(false))
        return;
    CloseDevice();
    m_nBusy = 0;
}

// ---- Discovery thread --------------------------------------------------------

void ZemkoScanner::AddUniqueStringToMap(DeviceTable& table, std::string key, std::string value)
{
    table.emplace(std::move(key), std::move(value));
}

void ZemkoScanner::DetectScanners()
{
    zmkLog(4, "DetectScanners");
    uint32_t since = GetTimestamp();
    while (WaitUntilListingDue(since)) {
        try {
            if (ListDevices() == Listing::Done)
                since = GetTimestamp();
            else
                PauseDiscovery();
        } catch (...) {
            zmkLog(1, "Error at enumerate scanners");
            PauseDiscovery();
        }
    }
}

bool ZemkoScanner::WaitUntilListingDue(uint32_t since)
{
    std::unique_lock<std::mutex> lock(m_detectLock);
    while (!m_bStopDetect) {
        if (m_bNeedDetect || uint32_t(GetTimestamp() - since) >= kRefreshSeconds)
            return true;
        m_detectWake.wait_for(lock, kDiscoveryPause);
    }
    return false;
}

void ZemkoScanner::PauseDiscovery()
{
    std::unique_lock<std::mutex> lock(m_detectLock);
    m_detectWake.wait_for(lock, kDiscoveryPause, [this] { return m_bStopDetect; });
}

ZemkoScanner::Listing ZemkoScanner::ListDevices()
{
    DeviceTable table;
    {
        std::lock_guard<std::mutex> sane(m_saneLock);
        if (m_hDevice)
            return Listing::Skipped;
        const SANE_Device** devices = nullptr;
        const SANE_Status status = sane_get_devices(&devices, SANE_FALSE);
        zmkLog(4, "sane_get_devices has finished");
        if (status != SANE_STATUS_GOOD)
            return Listing::Failed;
        for (int i = 0; devices && devices[i]; ++i) {
            const char* name = devices[i]->name ? devices[i]->name : "";
            const char* model = devices[i]->model ? devices[i]->model : "";
            zmkLog(4, "name %s,  model  %s", name, model);
            AddUniqueStringToMap(table, model, name);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_scannersLock);
        m_scanners.swap(table);
    }
    m_bNeedDetect = false;
    return Listing::Done;
}

// ---- Acquisition threads -----------------------------------------------------

void ZemkoScanner::PreviewThread()
{
    Sheet outcome = Sheet::Failed;
    try {
        outcome = RunPreview();
    } catch (const cv::Exception& e) {
        zmkLog(1, "cv ex %s", e.what());
    } catch (...) {
        zmkLog(1, "unhandled exception");
    }
    EndPreview(outcome);
}

void ZemkoScanner::EndPreview(Sheet outcome)
{
    if (outcome == Sheet::Done || outcome == Sheet::NoPaper) {
        if (outcome == Sheet::NoPaper)
            ReportEmptyFeeder();
        m_bPreviewRunning = false;
        FinishCloseAfterPreview();
        return;
    }
    PostToScanWindow([](ScanWindow& window) { window.hide(); });
    m_bPreviewRunning = false;
    m_bCloseAfterPreview = false;
    // A preview stopped from the page ends its cycle without a state.
    EndCycle(outcome == Sheet::Stopped ? 0 : ZEMKO_SCAN_STATE_SCANNER_FAILED);
}

ZemkoScanner::Sheet ZemkoScanner::RunPreview()
{
    ApplySource();
    m_options.SetStringProperty(m_hDevice, m_options.ModeIndex(), "Color");
    SANE_Parameters parameters{};
    const Sheet started = StartFrame(false, parameters);
    if (started != Sheet::Done)
        return started;
    zmkLog(4, "Begin preview");
    CSaneLineAssembler lines(parameters, 50);
    LogFrame(parameters);
    SANE_Status status;
    SANE_Int received = 0;
    do {
        status = lines.Read(m_hDevice, &received);
    } while (status == SANE_STATUS_GOOD && !m_bAbort);
    if (m_bAbort && status == SANE_STATUS_GOOD) {
        zmkLog(3, "Preview aborted");
        return Sheet::Stopped;
    }
    if (status != SANE_STATUS_EOF) {
        zmkLog(4, "sane_read has returned %i ", int(status));
        zmkLog(3, "Image hasn't been scanned");
        return Sheet::Failed;
    }
    zmkLog(3, "Image has been scanned succesfully");
    std::string path;
    if (!SaveImage(lines, ".png", path))
        return Sheet::Failed;
    m_pScanWindow->SetPreviewImage(path);
    sane_cancel(m_hDevice);
    const bool fed = CScanSources::IsFeeder(m_source);
    PostToScanWindow([fed](ScanWindow& window) {
        if (fed)
            window.ShowSheetFed();
        window.EnableControlls();
    });
    return Sheet::Done;
}

// The page hears of an empty feeder; the window stays open for another try.
void ZemkoScanner::ReportEmptyFeeder()
{
    zmkLog(2, "The document feeder is empty");
    sane_cancel(m_hDevice);
    PostToScanWindow([](ScanWindow& window) {
        window.EndStack();
        window.SetStatusText(QString::fromWCharArray(kEmptyFeeder));
    });
    ReportState(m_nConnection, ZEMKO_SCAN_STATE_SCANNER_FAILED, 0, kEmptyFeeder);
}

void ZemkoScanner::ScanThread()
{
    try {
        RunScan();
    } catch (const cv::Exception& e) {
        zmkLog(1, "Cv Scan exception %s", e.what());
        m_bScanRunning = false;
        EndCycle(ZEMKO_SCAN_STATE_SCANNER_FAILED);
    } catch (...) {
        zmkLog(1, "Unhandled exception");
        m_bScanRunning = false;
        EndCycle(ZEMKO_SCAN_STATE_SCANNER_FAILED);
    }
}

void ZemkoScanner::RunScan()
{
    m_options.SetZemkoOptions(m_hDevice, m_scanArea, m_nResolution);
    ApplySource();
    m_options.SetStringProperty(m_hDevice, m_options.ModeIndex(), "Color");
    // A feeder goes on sheet after sheet until it reports that it is empty.
    const bool feeder = CScanSources::IsFeeder(m_source);
    int pages = 0;
    Sheet last;
    do {
        const int page = pages + 1;
        if (feeder)
            PostToScanWindow([page](ScanWindow& window) { window.ShowStackPage(page); });
        last = GuardedSheet(feeder);
        if (last == Sheet::Done)
            pages = page;
    } while (feeder && last == Sheet::Done);
    EndStack(pages, last, feeder);
    zmkLog(4, "leave scan thread");
}

void ZemkoScanner::EndStack(int pages, Sheet last, bool feeder)
{
    if (last == Sheet::NoPaper && pages == 0) {
        ReportEmptyFeeder();
        m_bScanRunning = false;
        return;
    }
    int failure = last == Sheet::Failed ? ZEMKO_SCAN_STATE_SCANNER_FAILED : 0;
    // The job's end follows its last page; a stop from the page ends it unsent.
    if (feeder && pages > 0 && !m_bAbort) {
        if (failure != 0)
            ReportState(m_nConnection, failure);
        failure = 0;
        m_pHost->AddToProcess(PageJob(std::string(), true));
    }
    zmkLog(4, "close sane sources");
    sane_cancel(m_hDevice);
    CloseDevice();
    zmkLog(4, "sane sources has been closed");
    if (feeder) {
        PostToScanWindow([](ScanWindow& window) {
            window.hide();
            window.EndStack();
        });
    }
    m_bScanRunning = false;
    EndCycle(failure);
}

// A sheet that throws ends the stack like a failed read: the pages before it still go out.
ZemkoScanner::Sheet ZemkoScanner::GuardedSheet(bool feeder)
{
    try {
        return ScanSheet(feeder);
    } catch (const cv::Exception& e) {
        zmkLog(1, "Cv Scan exception %s", e.what());
    } catch (...) {
        zmkLog(1, "Unhandled exception");
    }
    return Sheet::Failed;
}

ZemkoScanner::Sheet ZemkoScanner::ScanSheet(bool feeder)
{
    SANE_Parameters parameters{};
    const Sheet started = StartFrame(true, parameters);
    if (started != Sheet::Done)
        return started;
    CSaneLineAssembler lines(parameters, 100);
    LogFrame(parameters);
    const std::wstring description = GetFormattedDescription(m_selectedScanner.first, m_nResolution);
    zmkLog(4, "description %S", description.c_str());
    ReportState(m_nConnection, ZEMKO_SCAN_STATE_STARTED, ZEMKO_SCAN_STARTED_INFO, description);
    zmkLog(4, "begin scanning");

    SANE_Status status;
    SANE_Int received = 0;
    do {
        status = lines.Read(m_hDevice, &received);
        zmkLog(4, "sane_read %i recv length = %i", int(status), received);
    } while (status == SANE_STATUS_GOOD && !Stopping());
    const bool scanned = status == SANE_STATUS_EOF;
    if (!scanned)
        zmkLog(1, "sane_read returned %i", int(status));
    zmkLog(4, "quit scan loop %d", int(scanned));
    if (scanned)
        return SavePage(lines, !feeder);
    zmkLog(4, "aborted %d", int(Stopping()));
    return Stopping() ? Sheet::Stopped : Sheet::Failed;
}

ZemkoScanner::Sheet ZemkoScanner::StartFrame(bool scan, SANE_Parameters& parameters)
{
    SANE_Status status = sane_start(m_hDevice);
    if (status != SANE_STATUS_GOOD) {
        zmkLog(4, scan ? "sane_start has failed %i " : "sane_start has failed %i", int(status));
        return status == SANE_STATUS_NO_DOCS ? Sheet::NoPaper : Sheet::Failed;
    }
    if (scan) {
        sane_get_parameters(m_hDevice, &parameters);
        zmkLog(4, "format is %i", int(parameters.format));
    }
    status = sane_get_parameters(m_hDevice, &parameters);
    if (status != SANE_STATUS_GOOD || !CSaneOptions::CheckSaneFormat(&parameters) ||
        !CSaneLineAssembler::CheckFrame(parameters)) {
        zmkLog(4, "sane_get_parameters has failed %i", int(status));
        return Sheet::Failed;
    }
    return Sheet::Done;
}

void ZemkoScanner::ApplySource()
{
    if (m_source.empty())
        return;
    m_options.SetStringProperty(m_hDevice, m_options.SourceIndex(), m_source.c_str());
    RememberSource(m_selectedScanner.first, m_source);
}

ZemkoScanner::Sheet ZemkoScanner::SavePage(const CSaneLineAssembler& lines, bool lastPage)
{
    RememberScanner(QString::fromLatin1(m_selectedScanner.first.c_str()));
    std::string path;
    const bool saved = SaveImage(lines, m_faxType == FaxTypeGray ? ".png" : ".jpg", path);
    zmkLog(4, "cvSaveImage %i", int(saved));
    if (!saved)
        return Sheet::Failed;
    // A page stopped from the page is never sent.
    if (m_bAbort) {
        m_scanFolder.Remove(path);
        return Sheet::Stopped;
    }
    // The processing loop takes the page at once and reports 3: 2 must be out before.
    ReportState(m_nConnection, ZEMKO_SCAN_STATE_SCANNED);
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

bool ZemkoScanner::SaveImage(const CSaneLineAssembler& lines, const std::string& extension, std::string& path)
{
    zmkLog(4, "SaveImage");
    std::vector<unsigned char> encoded;
    return lines.Encode(extension, encoded) && m_scanFolder.WriteFile(extension, encoded, path);
}

std::wstring ZemkoScanner::GetFormattedDescription(const std::string& model, int resolution)
{
    zmkLog(4, "GetFormattedDescription");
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
    std::lock_guard<std::mutex> lock(m_saneLock);
    if (!m_hDevice)
        return;
    sane_close(m_hDevice);
    m_hDevice = nullptr;
}

void ZemkoScanner::EndCycle(int state)
{
    const int connection = m_nConnection;
    CloseDevice();
    m_nBusy = 0;
    if (state != 0)
        ReportState(connection, state);
}

void ZemkoScanner::PostToScanWindow(std::function<void(ScanWindow&)> action)
{
    ScanWindow* window = m_pScanWindow;
    QMetaObject::invokeMethod(window, [window, action] { action(*window); }, Qt::QueuedConnection);
}
