#include "scanflow.h"

#include <QString>
#include <utility>

#include "nodevicereason.h"
#include "zemkologger.h"
#include "zemkosettings.h"

namespace {

const wchar_t* const kStoppedAnswering = L"Сканер перестал отвечать";

// Until windows are put on the flow (a job engine without a display) nothing is shown.
class CNoWindows : public IScanWindows
{
public:
    void ShowWaiting() override {}
    void HideWaiting() override {}
    void ShowChoice(const std::vector<ScanDevice>&) override {}
    void ShowNoScanner(const QStringList&) override {}
    void UpdateChoice(const std::vector<ScanDevice>&) override {}
    void ShowScanWindow(const std::vector<std::string>&, const std::string&) override {}
    void HideScanWindow() override {}
    void ShowPreview(const QByteArray&, bool) override {}
    void ShowStatus(const QString&) override {}
    void ShowStackPage(int, int) override {}
    void EndStack(bool) override {}
};

CNoWindows g_noWindows;

} // namespace

CScanFlow::CScanFlow(IHost* host, CWorkFolder scanFolder)
    : m_session(host, std::move(scanFolder)), m_pHost(host), m_pWindows(&g_noWindows)
{
    connect(&m_directory, &CDeviceDirectory::Listed, this, &CScanFlow::OnListed);
    connect(&m_directory, &CDeviceDirectory::ListingLost, this, &CScanFlow::OnListingLost);
    connect(&m_session, &CScanSession::Opened, this, &CScanFlow::OnOpened);
    connect(&m_session, &CScanSession::OpenFailed, this, &CScanFlow::OnOpenFailed);
    connect(&m_session, &CScanSession::PreviewEnded, this, &CScanFlow::OnPreviewEnded);
    connect(&m_session, &CScanSession::SheetStarted, this,
            [this](int page, int blanks) { m_pWindows->ShowStackPage(page, blanks); });
    connect(&m_session, &CScanSession::FeederEmpty, this, &CScanFlow::OnFeederEmpty);
    connect(&m_session, &CScanSession::StackEnded, this, [this] { m_pWindows->EndStack(true); });
    connect(&m_session, &CScanSession::ScanEnded, this, &CScanFlow::OnScanEnded);
}

CScanFlow::~CScanFlow()
{
    // The session's SANE thread goes first; the listing after it.
    m_directory.Stop();
}

// ---- Requests, from any thread -----------------------------------------------

void CScanFlow::DoScan(const CScanJob& job)
{
    zmkLog(LogTrace, "DoScan");
    if (m_session.Begin(job))
        QMetaObject::invokeMethod(this, &CScanFlow::StartScan, Qt::QueuedConnection);
}

void CScanFlow::SelectScanner(int connection)
{
    zmkLog(LogTrace, "SelectScanner");
    m_nSelectConnection = connection;
    QMetaObject::invokeMethod(this, &CScanFlow::StartChoice, Qt::QueuedConnection);
}

std::wstring CScanFlow::GetNameSelectedScanner() const
{
    return ReadSetting(Setting::SelectedScanner).toString().toStdWString();
}

void CScanFlow::SetScanMode(ScanMode mode)
{
    WriteScanMode(Wire(mode));
}

ScanMode CScanFlow::GetScanMode() const
{
    return ScanMode(ReadScanMode());
}

// ---- GUI thread: waiting for devices, choosing one ---------------------------

void CScanFlow::StartScan()
{
    zmkLog(LogTrace, "OnEmitScan");
    if (!m_session.Available()) {
        EndCycle(ScanState::NoSane);
        return;
    }
    m_bRelisted = false;
    m_bCloseAfterPreview = false;
    ContinueWhenListed(m_bPendingScan, &CScanFlow::ContinueScan);
}

void CScanFlow::StartChoice()
{
    zmkLog(LogTrace, "OnEmitSelectScanner");
    // The window shows the devices known now and takes the fresh listing when it comes.
    m_directory.RequestListing();
    ContinueWhenListed(m_bPendingSelect, &CScanFlow::ShowChoice);
}

void CScanFlow::ContinueWhenListed(bool& pending, void (CScanFlow::*next)())
{
    if (!m_directory.Empty()) {
        (this->*next)();
        return;
    }
    pending = true;
    WaitForListing();
}

void CScanFlow::WaitForListing()
{
    m_bNeedListing = true;
    if (m_bPendingScan)
        m_phase = Phase::WaitingForDevices;
    m_directory.RequestListing();
    if (std::exchange(m_bWaitShown, true))
        zmkLog(LogFailedStep, "A wait is already running");
    else
        m_pWindows->ShowWaiting();
}

void CScanFlow::OnListed()
{
    m_pWindows->UpdateChoice(m_directory.Devices());
    m_bNeedListing = m_directory.Listing();
    // While the other group still lists, a wait goes on until a device is listed afresh, for
    // a scan the remembered scanner.
    if (!m_directory.MayEndWait(m_bPendingScan))
        return;
    ResumeAfterListing();
}

void CScanFlow::OnListingLost()
{
    if (!m_bPendingScan && !m_bPendingSelect)
        return;
    m_bListingLost = true;
    m_bNeedListing = false;
    ResumeAfterListing();
}

void CScanFlow::ResumeAfterListing()
{
    if (!std::exchange(m_bWaitShown, false))
        return;
    m_pWindows->HideWaiting();
    // A scan and a choice may both have waited for the same listing.
    const bool lost = std::exchange(m_bListingLost, false);
    if (std::exchange(m_bPendingScan, false)) {
        if (lost)
            EndCycle(ScanState::ScannerFailed, kStoppedAnswering);
        else
            ContinueScan();
    }
    if (std::exchange(m_bPendingSelect, false))
        ShowChoice();
}

void CScanFlow::ShowChoice()
{
    zmkLog(LogTrace, "ContinueSelectScanner");
    if (m_directory.Empty())
        m_pWindows->ShowNoScanner(NoDeviceReasons());
    else
        m_pWindows->ShowChoice(m_directory.Devices());
}

void CScanFlow::OnChosen(const std::string& model)
{
    zmkLog(LogTrace, "OnSelectScanner");
    SetScanMode(ScanMode::Remembered);
    const int connection = m_nSelectConnection;
    // The window hands over the text it showed, which read the device's bytes as Latin-1.
    if (connection != 0)
        m_pHost->OnSelectState(connection, QString::fromUtf8(model.c_str()).toStdWString());
}

// ---- GUI thread: the scan cycle ----------------------------------------------

void CScanFlow::ContinueScan()
{
    zmkLog(LogTrace, "ContinueScan");
    if (m_directory.Empty()) {
        m_pWindows->ShowNoScanner(NoDeviceReasons());
        EndCycle(ScanState::NoScanner);
        return;
    }
    m_phase = Phase::Opening;
    m_session.Open(m_directory.OpenOrder());
}

void CScanFlow::OnOpenFailed(ScanStatus status)
{
    // The devices known may be an old listing's: a device gone, another in its place.
    if (status != ScanStatus::DeviceBusy && status != CSaneClient::kNoAnswer && !m_bRelisted) {
        zmkLog(LogEvent, "No scanner opened, listing again");
        m_bRelisted = true;
        m_bPendingScan = true;
        WaitForListing();
        return;
    }
    const ScanState state = status == ScanStatus::DeviceBusy ? ScanState::Busy : ScanState::ScannerFailed;
    EndCycle(state, status == CSaneClient::kNoAnswer ? kStoppedAnswering : L"");
}

void CScanFlow::OnOpened(const std::vector<std::string>& sources, const std::string& source)
{
    m_phase = Phase::Open;
    m_pWindows->ShowScanWindow(sources, source);
}

void CScanFlow::OnPreviewAsked(const std::string& source)
{
    zmkLog(LogTrace, "OnPreview");
    if (m_phase == Phase::Previewing) {
        zmkLog(LogEvent, "Skip preview");
        return;
    }
    m_phase = Phase::Previewing;
    m_session.Preview(source);
}

void CScanFlow::OnScanAsked(const QRect& area, const std::string& source)
{
    zmkLog(LogTrace, "OnScan");
    if (m_phase == Phase::Scanning) {
        zmkLog(LogEvent, "Skip scan");
        return;
    }
    m_phase = Phase::Scanning;
    m_session.Scan(area, source);
}

void CScanFlow::OnStopAsked()
{
    zmkLog(LogTrace, "OnStopStack");
    m_session.StopStack();
}

void CScanFlow::OnWindowClosed()
{
    zmkLog(LogTrace, "OnClose");
    // A closed window stops a feeder stack as its stop button does; the scan ends the cycle.
    if (m_phase == Phase::Scanning) {
        m_session.StopStack();
        return;
    }
    // A running preview still uses the device: it closes it when it stops.
    m_bCloseAfterPreview = true;
    if (m_phase != Phase::Previewing)
        FinishCloseAfterPreview();
}

void CScanFlow::OnPreviewEnded(SheetOutcome outcome, const QByteArray& png, bool fed)
{
    if (m_phase == Phase::Previewing)
        m_phase = Phase::Open;
    if (outcome == SheetOutcome::Done) {
        m_pWindows->ShowPreview(png, fed);
        FinishCloseAfterPreview();
        return;
    }
    if (outcome == SheetOutcome::NoPaper) {
        // The session has told the page; the window stays for another try.
        FinishCloseAfterPreview();
        return;
    }
    m_pWindows->HideScanWindow();
    m_bCloseAfterPreview = false;
    // A preview stopped from the page ends its cycle without a state.
    EndCycle(outcome == SheetOutcome::Stopped ? std::nullopt : std::optional<ScanState>(ScanState::ScannerFailed),
             outcome == SheetOutcome::Lost ? kStoppedAnswering : L"");
}

void CScanFlow::OnFeederEmpty(const QString& description)
{
    m_pWindows->EndStack(false);
    m_pWindows->ShowStatus(description);
}

void CScanFlow::OnScanEnded(bool cycleOver)
{
    m_phase = cycleOver ? Phase::Idle : Phase::Open;
}

void CScanFlow::FinishCloseAfterPreview()
{
    if (!std::exchange(m_bCloseAfterPreview, false))
        return;
    EndCycle(std::nullopt);
}

void CScanFlow::EndCycle(std::optional<ScanState> state, const std::wstring& description)
{
    m_phase = Phase::Idle;
    m_session.End(state, description);
}
