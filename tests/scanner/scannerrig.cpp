#include "scannerrig.h"

#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWebView>
#include <cstdio>
#include <thread>

#include "devicecache.h"
#include "scanwindow.h"
#include "scanwiring.h"
#include "workpaths.h"
#include "workfolders.h"

ScannerRig::ScannerRig(const std::string& testConf, const std::vector<std::string>& backends,
                       const std::vector<CSaneClient::Device>& cached)
    : sane(testConf, backends)
{
    QSettings().clear();
    std::remove(DeviceCacheFile().c_str());
    if (!cached.empty())
        CDeviceCache(DeviceCacheFile()).Save(cached);
    ScanFolderFiles();
    windows = std::make_unique<CScanWindows>();
    scanner = std::make_unique<CScanFlow>(&host, CWorkFolders::Open(TestWorkPaths()).Scan());
    WireScanWindows(*scanner, *windows);
    QObject::connect(WebView(), &QWebView::loadFinished, [this] { ++m_nPageLoads; });
}

ScannerRig::~ScannerRig()
{
    scanner.reset();
}

bool ScannerRig::WaitListed()
{
    return PumpUntil([this] { return scanner->DevicesKnown(); }, 20000);
}

void ScannerRig::RequestScan(CScanJob job)
{
    std::thread([&] { scanner->DoScan(job); }).join();
}

void ScannerRig::RequestChoice(int connection)
{
    std::thread([&] { scanner->SelectScanner(connection); }).join();
}

bool ScannerRig::OpenCycle(int jobId, FaxType faxType, int connection)
{
    return WaitListed() && StartCycle(jobId, faxType, connection);
}

bool ScannerRig::StartCycle(int jobId, FaxType faxType, int connection)
{
    const int loads = m_nPageLoads;
    RequestScan(MakeJob(jobId, faxType, connection));
    return PumpUntil([&] { return Window()->isVisible() && m_nPageLoads > loads; }, 20000);
}

bool ScannerRig::Preview()
{
    Click("previewButton");
    auto* button = Window()->findChild<QPushButton*>("previewButton");
    return PumpUntil([&] { return button->isEnabled() || !Window()->isVisible(); }, 30000);
}

bool ScannerRig::Scan()
{
    Click("scanButton");
    return PumpUntil([this] { return CycleOver(); }, 60000);
}

bool ScannerRig::CycleOver()
{
    return scanner->GetCurrentJobId() == -1;
}

void ScannerRig::RemovePages()
{
    for (const auto& job : host.Jobs())
        std::remove(job.filePath.c_str());
}

void ScannerRig::Click(const char* buttonName)
{
    QTest::mouseClick(Window()->findChild<QPushButton*>(buttonName), Qt::LeftButton);
}

ScanWindow* ScannerRig::Window()
{
    return static_cast<ScanWindow*>(FindTopLevel("ScanWindow"));
}

QWebView* ScannerRig::WebView()
{
    return Window()->findChild<QWebView*>("webView");
}
