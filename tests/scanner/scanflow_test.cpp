#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSettings>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "devicecache.h"
#include "iscanwindows.h"
#include "recordinghost.h"
#include "saneconfigdir.h"
#include "sanedserver.h"
#include "sanetestbed.h"
#include "scanflow.h"
#include "silenthost.h"
#include "testscanjob.h"
#include "workfolders.h"
#include "workpaths.h"

// The scan flow without a single window: what it asks of the windows is recorded in order,
// and the test answers as a user would, through the flow's slots.
namespace {

class RecordedWindows : public IScanWindows
{
public:
    void ShowWaiting() override { shown.push_back("wait"); }
    void HideWaiting() override { shown.push_back("wait done"); }
    void ShowChoice(const std::vector<ScanDevice>& devices) override
    {
        shown.push_back("choice " + std::to_string(devices.size()));
    }
    void UpdateChoice(const std::vector<ScanDevice>&) override {}
    void ShowNoScanner(const QStringList& reasons) override
    {
        shown.push_back("no scanner");
        reasonLines = reasons;
    }
    void ShowScanWindow(const std::vector<std::string>& offered, const std::string& source) override
    {
        sources = offered;
        shown.push_back("scan window " + source);
    }
    void HideScanWindow() override { shown.push_back("hidden"); }
    void ShowPreview(const QByteArray& png, bool) override { shown.push_back(png.isEmpty() ? "no preview" : "preview"); }
    void ShowStatus(const QString& text) override { shown.push_back("status " + text.toStdString()); }
    void ShowStackPage(int page, int blanks) override
    {
        shown.push_back("page " + std::to_string(page) + "/" + std::to_string(blanks));
    }
    void EndStack(bool hide) override { shown.push_back(hide ? "stack over" : "stack stopped"); }

    bool Shows(const std::string& what) const { return std::find(shown.begin(), shown.end(), what) != shown.end(); }
    bool ShowsScanWindow() const
    {
        return std::any_of(shown.begin(), shown.end(), [](const std::string& s) { return s.rfind("scan window", 0) == 0; });
    }

    std::vector<std::string> shown;
    std::vector<std::string> sources;
    QStringList reasonLines;
};

// A flow on the real SANE worker, with the recorded windows; settings start empty and the
// copy of the last listing holds `cached`.
class FlowRig
{
public:
    // `files` are further files of the SANE configuration, {name, text}.
    explicit FlowRig(const std::string& conf, const std::vector<std::string>& backends = {"test"},
                     const std::vector<CSaneClient::Device>& cached = {},
                     const std::vector<std::pair<std::string, std::string>>& files = {})
        : sane(conf, backends)
    {
        for (const auto& file : files)
            sane.Write(file.first, file.second);
        QSettings().clear();
        std::remove(DeviceCacheFile().c_str());
        if (!cached.empty())
            CDeviceCache(DeviceCacheFile()).Save(cached);
        flow = std::make_unique<CScanFlow>(&host, CWorkFolders::Open(TestWorkPaths()).Scan());
        flow->SetWindows(&windows);
    }
    ~FlowRig()
    {
        flow.reset();
        for (const auto& job : host.Jobs())
            std::remove(job.filePath.c_str());
    }

    // Requests come from a connection thread, as the IPC server's do.
    void RequestScan(int jobId, int connection = 7)
    {
        std::thread([&] { flow->DoScan(MakeJob(jobId, FaxType::Gray, connection)); }).join();
    }
    void RequestChoice(int connection)
    {
        std::thread([&] { flow->SelectScanner(connection); }).join();
    }
    bool WaitFor(const std::string& what, int timeoutMs = 20000)
    {
        return PumpUntil([&] { return windows.Shows(what); }, timeoutMs);
    }
    bool WaitForScanWindow()
    {
        return PumpUntil([&] { return windows.ShowsScanWindow(); }, 20000);
    }
    bool CycleOver(int timeoutMs = 30000)
    {
        return PumpUntil([&] { return flow->GetCurrentJobId() == -1; }, timeoutMs);
    }

    SaneTestbed sane;
    RecordingHost host;
    RecordedWindows windows;
    std::unique_ptr<CScanFlow> flow;
};

const std::string kPicture = "number_of_devices 1\nresolution 100.0\nbr_x 40.0\nbr_y 30.0\n";
// One device of our own backend whose listing takes a while, so that requests meet it under way.
const std::string kSlowListing = "device slow\nmodel Slow Lister\nresolutions 100\nlisting-delay 500\n";

} // namespace

// With nothing listed yet the wait shows once for a scan and a choice together; the one
// listing ends it once, and both go on: the scan opens its device, the choice shows.
TEST(ScanFlow, AScanAndAChoiceWaitForOneListingAndTheWaitEndsOnce)
{
    FlowRig rig(kSlowListing, {"zemkotest"});
    rig.RequestScan(1);
    rig.RequestChoice(9);
    ASSERT_TRUE(rig.WaitForScanWindow());
    ASSERT_TRUE(rig.WaitFor("choice 1"));
    const auto& shown = rig.windows.shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "wait"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "wait done"), 1);
    EXPECT_EQ(shown.front(), "wait");
    rig.flow->OnWindowClosed();
    ASSERT_TRUE(rig.CycleOver());
    EXPECT_TRUE(rig.host.StateCodes().empty());

    // A later wait shows again.
    rig.windows.shown.clear();
    FlowRig later("", {});
    later.RequestScan(2);
    ASSERT_TRUE(later.CycleOver());
    EXPECT_EQ(later.windows.shown, (std::vector<std::string>{"wait", "wait done", "no scanner"}));
    EXPECT_EQ(later.host.StateCodes(), std::vector<int>{-2});
    // No backend at all is configured: the reason says so, not just "nothing found".
    ASSERT_FALSE(later.windows.reasonLines.isEmpty());
}

// Devices known from the last run: no wait at all, the scan window opens at once.
TEST(ScanFlow, KnownDevicesOpenWithoutAWait)
{
    FlowRig rig(kPicture, {"test"}, {{"test:0", "Noname", "frontend-tester"}});
    rig.RequestScan(3);
    ASSERT_TRUE(rig.WaitForScanWindow());
    EXPECT_FALSE(rig.windows.Shows("wait"));
    rig.flow->OnWindowClosed();
    ASSERT_TRUE(rig.CycleOver());
}

// Two devices of one model, one row in the window: the device the remembered scanner last scanned
// with opens while it is attached (a network device of that model never takes its place); the
// model's row when it is gone.
TEST(ScanFlow, TheRememberedDeviceOpensBeforeAnotherOfItsModel)
{
    // The page's state 1 names the resolution, which tells the two apart.
    const std::string twins = "device a\nmodel Twin\nresolutions 300\nflatbed blank\n"
                              "device b\nmodel Twin\nresolutions 150\nflatbed blank\n";
    struct Case {
        const char* remembered;
        const char* opened;
        const wchar_t* dpi;
    };
    for (const Case& c : {Case{"zemkotest:b", "zemkotest:b", L"\"dpi\":\"150\""},
                          Case{"zemkotest:gone", "zemkotest:a", L"\"dpi\":\"300\""}}) {
        const char* remembered = c.remembered;
        SCOPED_TRACE(remembered);
        FlowRig rig(twins, {"zemkotest"});
        QSettings().setValue("selected_scanner", "Twin");
        QSettings().setValue("selected_device", remembered);
        rig.RequestScan(8);
        ASSERT_TRUE(rig.WaitForScanWindow());
        EXPECT_EQ(rig.flow->Directory().Devices().size(), 1u);
        rig.flow->OnScanAsked(QRect(0, 0, 100, 100), "Flatbed");
        ASSERT_TRUE(rig.CycleOver());
        ASSERT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
        EXPECT_NE(rig.host.ScanStates().front().description.find(c.dpi), std::wstring::npos)
            << QString::fromStdWString(rig.host.ScanStates().front().description).toStdString();
        EXPECT_EQ(QSettings().value("selected_device").toString().toStdString(), c.opened);
    }
}

struct FlowCase {
    const char* name;
    const char* conf;                   // test.conf
    std::vector<CSaneClient::Device> cached;
    const char* source;                 // what the user picks, "" for the device's own
    std::vector<int> states;            // what the page receives
    std::vector<std::string> shown;     // what the windows show after the scan window
    std::vector<std::string> backends = {"test"};
    const char* remembered = nullptr;  // the "selected_scanner" setting
    int deadlineMs = 0;                // every worker command's, when set
};

void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanFlowTable : public testing::TestWithParam<FlowCase> {};

// Request × device state × source: the windows asked in order, the states the page gets.
TEST_P(ScanFlowTable, GivesTheStatesAndWindowsInOrder)
{
    const FlowCase& c = GetParam();
    if (c.deadlineMs > 0)
        setenv("ZEMKO_SANE_DEADLINE_MS", std::to_string(c.deadlineMs).c_str(), 1);
    FlowRig rig(c.conf, c.backends, c.cached);
    unsetenv("ZEMKO_SANE_DEADLINE_MS");
    if (c.remembered)
        QSettings().setValue("selected_scanner", c.remembered);
    rig.RequestScan(5);
    const bool opened =
        PumpUntil([&] { return rig.flow->GetCurrentJobId() == -1 || rig.windows.ShowsScanWindow(); }, 30000);
    ASSERT_TRUE(opened);
    if (rig.flow->GetCurrentJobId() != -1) {
        rig.windows.shown.clear();
        rig.flow->OnScanAsked(QRect(0, 0, 100, 100), c.source);
        ASSERT_TRUE(PumpUntil([&] { return rig.flow->CurrentPhase() != CScanFlow::Phase::Scanning; }, 60000));
        if (rig.flow->GetCurrentJobId() != -1)
            rig.flow->OnWindowClosed();
        ASSERT_TRUE(rig.CycleOver());
    }
    std::vector<int> states = rig.host.StateCodes();
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(rig.windows.shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ScanFlowTable,
    testing::Values(
        FlowCase{"RememberedFlatbed", "number_of_devices 1\nresolution 100.0\nbr_x 40.0\nbr_y 30.0\n",
                 {{"test:0", "Noname", "frontend-tester"}}, "Flatbed", {1, 2}, {}},
        FlowCase{"FeederStackOfTen",
                 "number_of_devices 1\nresolution 100.0\nbr_x 40.0\nbr_y 30.0\nsource \"Automatic Document Feeder\"\n",
                 {}, "Automatic Document Feeder", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
                 {"page 1/0", "page 2/0", "page 3/0", "page 4/0", "page 5/0", "page 6/0", "page 7/0", "page 8/0",
                  "page 9/0", "page 10/0", "page 11/0", "stack over"}},
        // A cached device that is gone: the open fails, the fresh listing it waits for finds nothing.
        FlowCase{"VanishedDevice", "", {{"test:7", "Noname", "unplugged"}}, "", {-2}, {"wait", "wait done", "no scanner"}, {}},
        // A remembered model that is not attached: the first device serves.
        FlowCase{"UnknownRemembered", kPicture.c_str(), {}, "", {1, 2}, {}, {"test"}, "scanner of yesterday"},
        // Nothing cached: both wait for the first listing, then their device fails them.
        FlowCase{"BusyDevice", "device held\nfail open busy\n", {}, "", {-3}, {"wait", "wait done"}, {"zemkotest"}},
        FlowCase{"DeviceHangsInItsOpen", "device stuck\nhang open forever\n", {}, "", {-9}, {"wait", "wait done"},
                 {"zemkotest"}, nullptr, 1500},
        // One sheet, both sides blank: nothing goes out, the window stays with its reason.
        FlowCase{"DuplexOfBlankSides", "device two\nmodel Two Sides\nresolutions 100\nmode Gray\nsheets 2 blank\nduplex\n",
                 {}, "ADF Duplex", {-9},
                 {"page 1/0", "page 1/1", "page 1/2", "stack stopped", "status Все листы пустые"}, {"zemkotest"}}),
    [](const testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

// A network host that accepts and never answers holds up nothing but the network listing:
// alone, the wait ends within the network deadline, the scanner having stopped answering.
TEST(ScanFlowNetwork, ASilentHostAloneEndsTheWaitInTime)
{
    SilentHost host;
    ASSERT_TRUE(host.Listening());
    FlowRig rig("connect_timeout = 3\n" + host.Address() + "\n", {"net"});
    QElapsedTimer clock;
    clock.start();
    rig.RequestScan(11);
    ASSERT_TRUE(rig.CycleOver(25000));
    EXPECT_LE(clock.elapsed(), 20000);
    EXPECT_EQ(rig.host.StateCodes(), std::vector<int>{-9});
    EXPECT_EQ(rig.windows.shown, (std::vector<std::string>{"wait", "wait done"}));
}

// Beside a silent host the scanner on the desk is chosen and opened at once.
TEST(ScanFlowNetwork, TheLocalScannerComesWhileAHostStaysSilent)
{
    SilentHost host;
    ASSERT_TRUE(host.Listening());
    FlowRig rig("device desk\nmodel Desk Scanner\nresolutions 100\n", {"zemkotest", "net"}, {},
                {{"net.conf", "connect_timeout = 3\n" + host.Address() + "\n"}});
    QElapsedTimer clock;
    clock.start();
    rig.RequestChoice(9);
    ASSERT_TRUE(rig.WaitFor("choice 1", 5000));
    EXPECT_LE(clock.elapsed(), 2000);
    rig.RequestScan(12);
    ASSERT_TRUE(rig.WaitForScanWindow());
    EXPECT_LE(clock.elapsed(), 2000);
    EXPECT_TRUE(rig.flow->Directory().Listing()) << "the silent host is still being asked";
    rig.flow->OnWindowClosed();
    ASSERT_TRUE(rig.CycleOver());
}

// The remembered scanner is a network one (through saned) whose listing comes after the local
// one: the scan waits for it and scans with it, not with the scanner on the desk.
TEST(ScanFlowNetwork, ARememberedNetworkScannerIsWaitedFor)
{
    SaneConfigDir served;
    served.Write({{"flat", {"model Net Flat", "resolutions 100", "flatbed blank", "listing-delay 1500"}}});
    SanedServer saned(served);
    ASSERT_TRUE(saned.Start()) << ReadFileText(served.File("saned.log"));
    FlowRig rig("device desk\nmodel Desk Scanner\nresolutions 100\n", {"zemkotest", "net"}, {},
                {{"net.conf", saned.NetConf()}});
    QSettings().setValue("selected_scanner", "Net Flat");
    rig.RequestScan(13);
    ASSERT_TRUE(rig.WaitForScanWindow());
    rig.flow->OnScanAsked(QRect(0, 0, 100, 100), "");
    ASSERT_TRUE(rig.CycleOver());
    ASSERT_FALSE(rig.host.ScanStates().empty());
    EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    const QJsonDocument announced =
        QJsonDocument::fromJson(QString::fromStdWString(rig.host.ScanStates().front().description).toUtf8());
    EXPECT_EQ(announced["name"].toString(), "Net Flat");
}
