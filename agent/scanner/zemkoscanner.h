#pragma once

// agent/scanner: SANE discovery, options and acquisition, line assembly, and the scan,
// selection and wait windows with their delegate interfaces.

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <sane/sane.h>
#include <string>
#include <utility>
#include <vector>

#include "ihost.h"
#include "iscandialogdelegate.h"
#include "iselectscannerdialogdelegate.h"
#include "devicecache.h"
#include "iwaitdelegate.h"
#include "saneclient.h"
#include "saneworker.h"
#include "scanjob.h"
#include "sheetpreparer.h"
#include "workfolder.h"

class CSaneLineAssembler;
class CWaitingDialog;
class ScanWindow;
class SelectScannerWindow;

// The agent's one scanner: owns the use of SANE through its SANE thread and the worker
// process that thread talks to, the table of attached devices a second thread lists through
// a worker of its own (a slow listing never holds up a scan), the copy of the last listing on
// disk, the remembered scanner and scan mode, the scan cycle with its previews and scan, and
// the three windows of the dialogue. The scan worker's client, source and area belong to the
// SANE thread, the listing worker's client to the listing thread; the device table and the
// windows to the GUI thread.
class ZemkoScanner : public QObject,
                     public IScanDialogDelegate,
                     public ISelectScannerDialogDelegate,
                     public IWaitDelegate
{
    Q_OBJECT
    Q_INTERFACES(IScanDialogDelegate ISelectScannerDialogDelegate IWaitDelegate)

public:
    using DeviceTable = std::map<std::string, std::string>;

    ZemkoScanner(IHost* host, CWorkFolder scanFolder);
    ~ZemkoScanner() override;

    void DoScan(CScanJob& job);
    void SelectScanner(int connection);
    using Device = std::pair<std::string, std::string>;
    // GUI thread: (model, SANE device name) of the remembered scanner, else of the first one.
    Device GetSelectedScanner();
    std::wstring GetNameSelectedScanner();
    void SetScanMode(int mode);
    int GetScanMode();
    int GetCurrentJob();
    int GetCurrentJobId();
    // True while the scanner works on this job for this connection.
    bool IsScanningFor(int connection, int jobId);
    void Abort();

    void OnPreview() override;
    void OnScan() override;
    void OnClose() override;
    void OnStopStack() override;
    void OnSelectScanner(std::string model) override;
    bool DeviceScanned() override;
    void Continue() override;

    static void AddUniqueStringToMap(DeviceTable& table, std::string key, std::string value);
    // The JSON text of state 1 for the page: model (bytes taken as Latin-1) and resolution.
    static std::wstring GetFormattedDescription(const std::string& model, int resolution);

signals:
    void EmitScan();
    void EmitSelectScanner();
    // A device listing has completed and the table holds its result.
    void EmitDevicesListed();

public slots:
    void OnEmitScan();
    void OnEmitSelectScanner();

private:
    // How one sheet or preview ended; Lost: the worker stopped answering and was ended;
    // Blank: the sheet of a stack was left out.
    enum class Sheet { Done, NoPaper, Stopped, Failed, Lost, Blank };

    void ContinueScan();
    void ContinueSelectScanner();
    bool DeviceTableEmpty();
    // Runs `next` now when devices are known, else after a listing requested here.
    void ContinueWhenListed(std::atomic<bool>& pending, void (ZemkoScanner::*next)());
    // Shows the waiting window until a listing completes; then Continue carries `pending` out.
    void WaitForListing(std::atomic<bool>& pending);
    // Any thread: a listing unless one is queued or running already.
    void RequestListing();
    // The devices to try, the remembered one first.
    std::vector<Device> OpenOrder();

    // GUI thread: a request of the current job for the SANE thread.
    void PostForJob(CSaneWorker::Request request, std::function<void(int job)> task);

    // Listing thread.
    void ListDevices();
    static DeviceTable TableOf(const std::vector<CSaneClient::Device>& devices);

    // SANE thread: opens the first of `candidates` that opens; one that fails is skipped.
    void OpenDevice(int job, const std::vector<Device>& candidates);
    void Opened(int job, const Device& device, const CScanSources& sources);
    void AcquirePreview(int job);
    void AcquireScan();
    Sheet RunPreview(QByteArray& png);
    void CancelFrame();
    void RunScan();
    Sheet GuardedSheet(bool feeder);
    Sheet ScanSheet(bool feeder);
    void EndStack(int pages, int blanks, Sheet last, bool feeder);
    // State 1 of the sheet being scanned.
    void AnnounceSheet();
    // Any thread.
    void ReportEmptyFeeder(int blankSheets = 0);
    Sheet StartFrame(SANE_Parameters& parameters);
    // Applies source and colour mode, with `scan` also area and resolution; false when the worker was lost.
    bool Configure(bool scan);
    // Reads the frame into `lines` until it ends, fails or `stop` holds.
    SANE_Status ReadFrame(CSaneLineAssembler& lines, const std::function<bool()>& stop);
    Sheet SavePage(const cv::Mat& image, bool lastPage);
    CProcessJob PageJob(const std::string& path, bool lastPage) const;
    bool Stopping() const { return m_bAbort || m_bStopStack; }

    // The source last used with each model, under the "scan_sources" key.
    static std::string RememberedSource(const std::string& model);
    static void RememberSource(const std::string& model, const std::string& source);

    // GUI thread: results of the SANE and listing threads.
    void OnDevicesListed(const DeviceTable& table);
    // The listing worker stopped answering: whoever waits for devices is answered now.
    void OnListingLost();
    // No device opened: lists once more and tries again, unless the cycle did so already.
    void OnOpenFailed(SANE_Status status);
    void ShowScanWindow(const std::vector<std::string>& sources, const std::string& source);
    void EndPreview(Sheet outcome, const QByteArray& png, bool fed);

    // Encodes the page into a new file of the scan folder; false when that fails.
    bool SaveImage(const cv::Mat& image, const std::string& extension, std::string& path);
    void ReportState(int connection, int state, int info = 0, const std::wstring& description = std::wstring());
    // SANE thread.
    void CloseDevice();
    // Any thread: the device is closed in turn, the scanner takes requests again.
    void EndCycle(int state, const std::wstring& description = std::wstring());
    void FinishCloseAfterPreview();
    void PostToScanWindow(std::function<void(ScanWindow&)> action);

    SelectScannerWindow* m_pSelectScannerWindow;
    ScanWindow* m_pScanWindow;
    CWaitingDialog* m_pWaitingDialog;
    IHost* m_pHost;
    const CWorkFolder m_scanFolder;
    CSaneClient m_client;
    bool m_bDeviceOpen = false;

    std::atomic<int> m_nJobId{0};
    std::atomic<int> m_nConnection{0};
    std::string m_apiKey;
    int m_nMessageId = 0;
    FaxType m_faxType = FaxType(0);

    // Tags the results of one scan cycle: job ids from pages may repeat, this never does.
    std::atomic<int> m_nLastCycle{0};
    std::atomic<int> m_nSelectConnection{0};
    DeviceTable m_scanners;
    std::atomic<int> m_nBusy{0};
    int m_nResolution = 200;
    Device m_selectedScanner;
    std::atomic<bool> m_bAbort{false};
    std::atomic<bool> m_bNeedDetect{true};
    // What Continue carries out after a wait; both may be pending at once.
    std::atomic<bool> m_bPendingScan{false};
    std::atomic<bool> m_bPendingSelect{false};
    // GUI thread: the last wait for devices ended because the listing worker stopped answering.
    bool m_bListingLost = false;
    // GUI thread: this cycle has listed again after its device did not open.
    bool m_bRelisted = false;
    // A listing is queued or running.
    std::atomic<bool> m_bListing{false};
    const CDeviceCache m_cache;
    CSaneClient m_listClient;

    std::atomic<bool> m_bScanRunning{false};
    std::atomic<bool> m_bPreviewRunning{false};
    std::atomic<bool> m_bCloseAfterPreview{false};
    // The window's stop button (or its closing) during a feeder stack.
    std::atomic<bool> m_bStopStack{false};
    QRect m_scanArea{0, 0, 100, 100};
    // The paper source chosen in the window for the acquisition, empty when the device has no choice.
    std::string m_source;
    // What the running scan does with each sheet; a flatbed's sheets go as read.
    CSheetPreparer m_preparer{false, false};

    // Stopped first in the destructor: their tasks use everything above.
    std::unique_ptr<CSaneWorker> m_pLister;
    std::unique_ptr<CSaneWorker> m_pSane;
};
