#pragma once

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devicelink.h"
#include "ihost.h"
#include "scandevice.h"
#include "scanjob.h"
#include "scanpagewriter.h"
#include "sheetoutcome.h"
#include "sheetpreparer.h"

class CSaneWorker;

// One scan cycle at a time on one device: a scan job's request opens the device, previews
// and scans a frame or a feeder stack, and ends with the device closed. Everything SANE does
// runs on the session's SANE thread, in the order asked; what comes of it arrives as signals
// on the GUI thread, and a cycle's results never reach the next one. The page's states and
// the saved pages go to the host with the job they belong to.
class CScanSession : public QObject
{
    Q_OBJECT

public:
    CScanSession(IHost* host, CWorkFolder scanFolder);
    ~CScanSession() override;

    // False when SANE could not be initialised in the worker.
    bool Available() const;
    // Any thread: takes the job unless a cycle is under way.
    bool Begin(const CScanJob& job);
    // Any thread: the device is closed in turn and the session takes jobs again; `state`,
    // when there is one, goes to the page.
    void End(std::optional<ScanState> state = std::nullopt, const std::wstring& description = std::wstring());
    // -1 when no cycle is under way.
    int CurrentJobId() const;
    bool IsScanningFor(int connection, int jobId) const;
    // Any thread: the page stopped the job; running reads stop, no page goes out any more.
    void Abort() { m_bAbort = true; }
    // The window's stop button (or its closing) during a feeder stack.
    void StopStack() { m_bStopStack = true; }

    // GUI thread, within a cycle.
    void Open(const std::vector<ScanDevice>& candidates);
    void Preview(const std::string& source);
    void Scan(const QRect& area, const std::string& source);

    // The JSON text of state 1 for the page: model (bytes taken as Latin-1) and resolution.
    static std::wstring FormattedDescription(const std::string& model, int resolution);

signals:
    void Opened(std::vector<std::string> sources, std::string source);
    void OpenFailed(ScanStatus status);
    void PreviewEnded(SheetOutcome outcome, QByteArray png, bool fed);
    // A sheet of a feeder stack is being read; `blanks` left out so far.
    void SheetStarted(int page, int blanks);
    // The feeder had no sheet, or only blank ones: the window stays for another try.
    void FeederEmpty(QString description);
    // A feeder stack is over.
    void StackEnded();
    // The scan has ended; the cycle with it unless the feeder was empty and the window stays.
    void ScanEnded(bool cycleOver);

private:
    // SANE thread.
    void OpenDevice(int cycle, const std::vector<ScanDevice>& candidates);
    void AcquirePreview(int cycle);
    SheetOutcome RunPreview(QByteArray& png);
    void AcquireScan(int cycle);
    void RunScan(int cycle);
    void EndStack(int cycle, int pages, int blanks, SheetOutcome last, bool feeder);
    SheetOutcome GuardedSheet(bool feeder);
    SheetOutcome ScanSheet(bool feeder);
    void AnnounceSheet();
    void ReportEmptyFeeder(int cycle, int blankSheets = 0);
    bool Configure(bool scan);
    SheetOutcome SavePage(const cv::Mat& image, bool lastPage);
    CProcessJob PageJob(const std::string& path, bool lastPage) const;
    bool Stopping() const { return m_bAbort || m_bStopStack; }
    void ReportState(ScanState state, int info = 0, const std::wstring& description = std::wstring());

    IHost* m_pHost;
    const CScanPageWriter m_pages;
    CDeviceLink m_link;

    std::atomic<bool> m_bBusy{false};
    std::atomic<bool> m_bAbort{false};
    std::atomic<bool> m_bStopStack{false};
    // Tags the results of one cycle: job ids from pages may repeat, this never does.
    std::atomic<int> m_nLastCycle{0};
    mutable std::mutex m_jobLock;
    CScanJob m_job;

    // SANE thread: what the running cycle scans with.
    ScanDevice m_device;
    QRect m_area{0, 0, 100, 100};
    std::string m_source;
    int m_nResolution = 200;
    CSheetPreparer m_preparer{false, false};

    // Stopped first in the destructor: its tasks use everything above.
    std::unique_ptr<CSaneWorker> m_pSane;
};
