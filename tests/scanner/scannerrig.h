#pragma once

#include <memory>
#include <string>
#include <vector>

#include "recordinghost.h"
#include "sanetestbed.h"
#include "scanjob.h"
#include "testscanjob.h"
#include "toplevel.h"
#include "scanflow.h"
#include "scanwindows.h"

class QWebView;
class ScanWindow;

// A real scan flow on a scratch SANE configuration, with its real windows wired as the agent wires them,
// reporting to a recording host. Settings start empty; the copy of the last device
// listing holds `cached`.
class ScannerRig
{
public:
    explicit ScannerRig(const std::string& testConf, const std::vector<std::string>& backends = {"test"},
                        const std::vector<CSaneClient::Device>& cached = {});
    ~ScannerRig();

    bool WaitListed();
    // Requests come from a connection thread, as the IPC server's do.
    void RequestScan(CScanJob job);
    void RequestChoice(int connection);
    // Waits for the first listing, starts a cycle and waits until the scan window shows its page.
    bool OpenCycle(int jobId, FaxType faxType = FaxTypeGray, int connection = 7);
    // The same without waiting for a listing first.
    bool StartCycle(int jobId, FaxType faxType, int connection);
    bool Preview();
    // Presses the scan button and waits until the cycle is over.
    bool Scan();
    void Click(const char* buttonName);
    bool CycleOver();
    // Deletes the page files handed to the host so far.
    void RemovePages();

    ScanWindow* Window();
    QWebView* WebView();

    SaneTestbed sane;
    RecordingHost host;
    // Outlives the scanner, as in the agent.
    std::unique_ptr<CScanWindows> windows;
    std::unique_ptr<CScanFlow> scanner;

private:
    int m_nPageLoads = 0;
};

// The description of the -9 that ends a cycle whose scanner stopped answering.
inline const std::wstring kStoppedAnswering = L"Сканер перестал отвечать";

