#pragma once

// agent/scanner: SANE discovery, options and acquisition, line assembly, and the scan,
// selection and wait windows with their delegate interfaces.

#include <QObject>
#include <QRect>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <sane/sane.h>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "ihost.h"
#include "iscandialogdelegate.h"
#include "iselectscannerdialogdelegate.h"
#include "iwaitdelegate.h"
#include "saneoptions.h"
#include "scanjob.h"
#include "workfolder.h"

class CSaneLineAssembler;
class CWaitingDialog;
class ScanWindow;
class SelectScannerWindow;

// The agent's one scanner: owns the use of SANE, a discovery thread keeping the
// table of attached devices, the remembered scanner and scan mode, the scan
// cycle with its preview and scan threads, and the three windows of the dialogue.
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
    // (model, SANE device name) of the remembered scanner, else of the first one.
    std::pair<std::string, std::string> GetSelectedScanner();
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

public slots:
    void OnEmitScan();
    void OnEmitSelectScanner();

private:
    enum class Listing { Done, Failed, Skipped };
    // How one sheet or preview ended.
    enum class Sheet { Done, NoPaper, Stopped, Failed };

    void ContinueScan();
    void ContinueSelectScanner();
    bool DeviceTableEmpty();
    // Runs `next` now when devices are known, else after a listing requested here.
    void ContinueWhenListed(std::atomic<bool>& pending, void (ZemkoScanner::*next)());

    void DetectScanners();
    bool WaitUntilListingDue(uint32_t since);
    Listing ListDevices();
    void PauseDiscovery();

    void StartAcquisition(std::thread& thread, std::atomic<bool>& running, void (ZemkoScanner::*entry)());
    void PreviewThread();
    void ScanThread();
    Sheet RunPreview();
    void EndPreview(Sheet outcome);
    void RunScan();
    Sheet GuardedSheet(bool feeder);
    Sheet ScanSheet(bool feeder);
    void EndStack(int pages, Sheet last, bool feeder);
    void ReportEmptyFeeder();
    Sheet StartFrame(bool scan, SANE_Parameters& parameters);
    void ApplySource();
    Sheet SavePage(const CSaneLineAssembler& lines, bool lastPage);
    CProcessJob PageJob(const std::string& path, bool lastPage) const;
    bool Stopping() const { return m_bAbort || m_bStopStack; }

    // The source last used with each model, under the "scan_sources" key.
    static std::string RememberedSource(const std::string& model);
    static void RememberSource(const std::string& model, const std::string& source);
    void OfferSources();

    // Encodes the page into a new file of the scan folder; false when that fails.
    bool SaveImage(const CSaneLineAssembler& lines, const std::string& extension, std::string& path);
    void ReportState(int connection, int state, int info = 0, const std::wstring& description = std::wstring());
    void CloseDevice();
    void EndCycle(int state);
    void FinishCloseAfterPreview();
    void PostToScanWindow(std::function<void(ScanWindow&)> action);

    SelectScannerWindow* m_pSelectScannerWindow;
    ScanWindow* m_pScanWindow;
    CWaitingDialog* m_pWaitingDialog;
    IHost* m_pHost;
    const CWorkFolder m_scanFolder;
    SANE_Int m_nSaneVersion = 0;
    SANE_Handle m_hDevice = nullptr;
    CSaneOptions m_options;

    std::atomic<int> m_nJobId{0};
    std::atomic<int> m_nConnection{0};
    std::string m_apiKey;
    int m_nMessageId = 0;
    FaxType m_faxType = FaxType(0);

    std::thread m_detectThread;
    std::atomic<int> m_nSelectConnection{0};
    DeviceTable m_scanners;
    std::mutex m_scannersLock;
    std::atomic<int> m_nBusy{0};
    int m_nResolution = 200;
    std::pair<std::string, std::string> m_selectedScanner;
    std::atomic<bool> m_bAbort{false};
    std::atomic<bool> m_bNeedDetect{true};
    // What Continue carries out after a wait; both may be pending at once.
    std::atomic<bool> m_bPendingScan{false};
    std::atomic<bool> m_bPendingSelect{false};

    std::thread m_scanThread;
    std::thread m_previewThread;
    std::atomic<bool> m_bScanRunning{false};
    std::atomic<bool> m_bPreviewRunning{false};
    std::atomic<bool> m_bCloseAfterPreview{false};
    // The window's stop button (or its closing) during a feeder stack.
    std::atomic<bool> m_bStopStack{false};
    QRect m_scanArea{0, 0, 100, 100};
    // The paper source chosen in the window for the acquisition, empty when the device has no choice.
    std::string m_source;

    // Serialises device listing against opening and closing a device: many
    // backends are not safe to list while one of their devices is acquiring.
    std::mutex m_saneLock;
    std::mutex m_detectLock;
    std::condition_variable m_detectWake;
    bool m_bStopDetect = false;
};
