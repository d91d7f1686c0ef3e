#pragma once

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <memory>
#include <optional>
#include <string>

#include "devicedirectory.h"
#include "ihost.h"
#include "iscanwindows.h"
#include "scanjob.h"
#include "scansession.h"
#include "wirecodes.h"
#include "workfolder.h"

// The scan dialogue: a page's request becomes a cycle that waits for devices when none are
// known, opens the chosen one (the next when it does not open, a fresh listing when none
// does), shows the scan window and carries the window's answers to the session; a choice
// request shows the devices and remembers the one chosen. Requests come from any thread;
// the dialogue runs on the GUI thread and talks to the windows through IScanWindows.
class CScanFlow : public QObject
{
    Q_OBJECT

public:
    enum class Phase { Idle, WaitingForDevices, Opening, Open, Previewing, Scanning };

    CScanFlow(IHost* host, CWorkFolder scanFolder);
    ~CScanFlow() override;

    // Set once, before the first request.
    void SetWindows(IScanWindows* windows) { m_pWindows = windows; }

    // Any thread.
    void DoScan(const CScanJob& job);
    void SelectScanner(int connection);
    void Abort() { m_session.Abort(); }
    int GetCurrentJobId() const { return m_session.CurrentJobId(); }
    bool IsScanningFor(int connection, int jobId) const { return m_session.IsScanningFor(connection, jobId); }
    std::wstring GetNameSelectedScanner() const;
    void SetScanMode(ScanMode mode);
    ScanMode GetScanMode() const;

    // GUI thread.
    Phase CurrentPhase() const { return m_phase; }
    const CDeviceDirectory& Directory() const { return m_directory; }
    // A listing has completed (or failed for good) since the start or the last wait for one.
    bool DevicesKnown() const { return !m_bNeedListing; }

public slots:
    // The windows' answers.
    void OnChosen(const std::string& model);
    void OnPreviewAsked(const std::string& source);
    void OnScanAsked(const QRect& area, const std::string& source);
    void OnStopAsked();
    void OnWindowClosed();

private:
    // GUI thread.
    void StartScan();
    void StartChoice();
    void ContinueScan();
    void ShowChoice();
    // Runs `next` now when devices are known, else once a listing has come (`pending`).
    void ContinueWhenListed(bool& pending, void (CScanFlow::*next)());
    // Shows the waiting window until a listing completes; pending scans and choices go on then.
    void WaitForListing();
    void OnListed();
    void OnListingLost();
    // The wait is over: what waited for the listing goes on.
    void ResumeAfterListing();
    void OnOpened(const std::vector<std::string>& sources, const std::string& source);
    void OnOpenFailed(ScanStatus status);
    void OnPreviewEnded(SheetOutcome outcome, const QByteArray& png, bool fed);
    void OnFeederEmpty(const QString& description);
    void OnScanEnded(bool cycleOver);
    void FinishCloseAfterPreview();
    void EndCycle(std::optional<ScanState> state, const std::wstring& description = std::wstring());

    CDeviceDirectory m_directory;
    CScanSession m_session;
    IHost* m_pHost;
    IScanWindows* m_pWindows;
    Phase m_phase = Phase::Idle;
    std::atomic<int> m_nSelectConnection{0};
    // What a completed listing carries out; both may be pending at once.
    bool m_bPendingScan = false;
    bool m_bPendingSelect = false;
    bool m_bNeedListing = true;
    // The waiting window is on the screen.
    bool m_bWaitShown = false;
    // The last wait for devices ended because the listing worker stopped answering.
    bool m_bListingLost = false;
    // This cycle has listed again after its device did not open.
    bool m_bRelisted = false;
    // The window was closed while a preview still used the device.
    bool m_bCloseAfterPreview = false;
};
