#include <QComboBox>
#include <QJsonObject>
#include <QSettings>
#include <QVariantMap>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>

#include "scanjobrig.h"
#include "scanwindow.h"
#include "scanflow.h"

namespace {

const char* const kFeeder = "Automatic Document Feeder";
const char* const kFlatbed = "Flatbed";
const std::string kSmallPage =
    "number_of_devices 1\nresolution 100.0\nbr_x 40.0\nbr_y 30.0\ntest-picture \"Color pattern\"\n";
// About a second per sheet, time enough to stop a stack between two pages.
const std::string kSlowSheets = kSmallPage + "read-delay true\nread-delay-duration 150000\n";
const std::wstring kEmptyFeeder = L"В устройстве подачи нет бумаги";

std::vector<QJsonObject> Uploads(const FaxServiceProcess& service)
{
    std::vector<QJsonObject> uploads;
    for (const QJsonObject& entry : service.Journal()) {
        if (entry.value("operation").toString() == "addDocumentToFax")
            uploads.push_back(entry);
    }
    return uploads;
}

std::set<std::string> WorkFiles()
{
    std::set<std::string> files = ScanFolderFiles();
    for (const auto& entry : std::filesystem::directory_iterator(TestWorkPaths().process))
        files.insert(entry.path().string());
    return files;
}

// Makes sane_close as slow as a device that parks its carriage, through the preloaded shim.
class SlowClose
{
public:
    explicit SlowClose(int ms)
    {
        if (ms > 0)
            setenv("ZEMKO_TEST_SANE_CLOSE_DELAY_MS", std::to_string(ms).c_str(), 1);
    }
    ~SlowClose() { unsetenv("ZEMKO_TEST_SANE_CLOSE_DELAY_MS"); }
};

} // namespace

struct EndCase {
    const char* name;
    int closeDelayMs;
    std::vector<std::string> serviceOptions;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class JobEnd : public testing::TestWithParam<EndCase> {};

// The job's one 6 follows its page, whether the upload ends before the scanner has closed
// its device or long after.
TEST_P(JobEnd, SixFollowsTheLastPageInEitherOrder)
{
    ASSERT_NE(std::getenv("LD_PRELOAD"), nullptr) << "runs with the sane_close shim preloaded";
    SlowClose slow(GetParam().closeDelayMs);
    ScanJobRig rig(kSmallPage, GetParam().serviceOptions);
    ASSERT_TRUE(rig.OpenCycle(61, FaxTypeGray));
    rig.Click("scanButton");
    ASSERT_TRUE(rig.Until([&] { return rig.Count(6) == 1; }, 30000)) << testing::PrintToString(rig.States());
    rig.SettleFor(GetParam().closeDelayMs + 1000);
    EXPECT_EQ(rig.States(), (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(Uploads(rig.service).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, JobEnd,
    testing::Values(EndCase{"UploadEndsBeforeTheDeviceCloses", 3000, {}},
                    EndCase{"DeviceClosesBeforeTheUploadEnds", 0, {"--upload", "slow", "--delay", "2"}}),
    [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// A page that scans page after page by script: each request comes right after the previous
// job's 6, while the device (slow to close) is still being closed, and each is a full job.
TEST(Repeats, TenScansInARowWithoutPauseAreTenFullJobs)
{
    ASSERT_NE(std::getenv("LD_PRELOAD"), nullptr) << "runs with the sane_close shim preloaded";
    SlowClose slow(1000);
    ScanJobRig rig(kSmallPage);
    for (int scan = 1; scan <= 10; ++scan) {
        ASSERT_TRUE(rig.OpenCycle(100 + scan, FaxTypeGray)) << scan << testing::PrintToString(rig.States());
        rig.Click("scanButton");
        ASSERT_TRUE(rig.Until([&] { return rig.Count(6) == scan; }, 30000)) << scan;
    }
    EXPECT_EQ(rig.Count(1), 10);
    EXPECT_EQ(rig.Count(2), 10);
    EXPECT_EQ(Uploads(rig.service).size(), 10u);
}

struct SourceCase {
    const char* name;
    const char* source;
    FaxType faxType;
    size_t pages;
};

void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.name;
}

class SourceScan : public testing::TestWithParam<SourceCase> {};

// One press of the scan button: the flatbed sends its one page as always, the feeder
// every sheet it holds as pages of one job, each with its own states, then one 6.
TEST_P(SourceScan, SendsEverySheetAsAPageOfOneJob)
{
    const SourceCase& c = GetParam();
    ScanJobRig rig(kSmallPage);
    ASSERT_TRUE(rig.OpenCycle(71, c.faxType));
    rig.ChooseSource(c.source);
    int highestPage = 0;
    const auto notePage = [&] {
        const std::string status = rig.StatusText();
        if (status.rfind("Страница ", 0) == 0)
            highestPage = std::max(highestPage, std::atoi(status.c_str() + std::string("Страница ").size()));
    };
    rig.Click("scanButton");
    ASSERT_TRUE(rig.Until([&] {
        notePage();
        return rig.Count(6) == 1;
    }, 120000)) << testing::PrintToString(rig.States());
    rig.SettleFor(1500);
    // The count stays in the hidden window until it is shown again, so a busy machine
    // that polled past some pages still sees the last one.
    notePage();

    EXPECT_EQ(rig.States().back(), 6);
    EXPECT_EQ(rig.Count(6), 1);
    for (int state : {1, 2, 3, 5})
        EXPECT_EQ(rig.Count(state), int(c.pages)) << state;
    EXPECT_EQ(rig.States().size(), c.pages * 4 + 1);

    const std::vector<QJsonObject> uploads = Uploads(rig.service);
    ASSERT_EQ(uploads.size(), c.pages);
    std::set<QString> names;
    for (const QJsonObject& upload : uploads) {
        EXPECT_TRUE(upload.value("md5Match").toBool());
        EXPECT_EQ(upload.value("messageId").toVariant().toInt(), 5071);
        names.insert(upload.value("fileName").toString());
    }
    EXPECT_EQ(names.size(), c.pages) << "every sheet is a page of its own";
    if (c.pages > 1) {
        EXPECT_GE(highestPage, int(c.pages) - 2) << "the window counted the pages";
    }
    EXPECT_FALSE(rig.Window()->isVisible());
    EXPECT_EQ(rig.machine->IsLastJob(71), true);
}

INSTANTIATE_TEST_SUITE_P(
    TestBackend, SourceScan,
    testing::Values(SourceCase{"FlatbedGray", kFlatbed, FaxTypeGray, 1},
                    SourceCase{"FlatbedColour", kFlatbed, FaxTypeColor, 1},
                    SourceCase{"FeederGray", kFeeder, FaxTypeGray, 10},
                    SourceCase{"FeederColour", kFeeder, FaxTypeColor, 10}),
    [](const testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

struct StopCase {
    const char* name;
    bool fromPage;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class StackStop : public testing::TestWithParam<StopCase> {};

// Stopped in the window, the pages scanned so far are still sent and end the job; stopped
// from the page, nothing more is sent, no 6 comes and no page file stays behind.
TEST_P(StackStop, AfterThreePages)
{
    ScanJobRig rig(kSlowSheets);
    const std::set<std::string> before = WorkFiles();
    ASSERT_TRUE(rig.OpenCycle(81, FaxTypeGray));
    rig.ChooseSource(kFeeder);
    rig.Click("scanButton");
    ASSERT_TRUE(rig.Until([&] { return rig.Count(2) == 3; }, 60000)) << testing::PrintToString(rig.States());
    if (GetParam().fromPage) {
        IpcRequest stop = MakeRequest(Wire(Command::StopScan));
        stop.nJobId = 81;
        ASSERT_TRUE(rig.client.Send(stop));
    } else {
        rig.Click("stopButton");
    }
    ASSERT_TRUE(rig.Until([&] { return rig.machine->IsLastJob(81) && !rig.Window()->isVisible(); }, 30000));
    rig.SettleFor(2000);

    EXPECT_EQ(rig.Count(2), 3);
    EXPECT_EQ(rig.Count(-9), 0);
    if (GetParam().fromPage) {
        EXPECT_EQ(rig.Count(6), 0);
        EXPECT_LE(Uploads(rig.service).size(), 3u);
    } else {
        EXPECT_EQ(rig.Count(6), 1);
        EXPECT_EQ(rig.States().back(), 6);
        EXPECT_EQ(Uploads(rig.service).size(), 3u);
    }
    EXPECT_EQ(WorkFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(Stops, StackStop,
                         testing::Values(StopCase{"ByTheWindow", false}, StopCase{"ByStopScan", true}),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// An empty feeder at the first sheet: the page hears -9 with the reason, the window stays
// open with the same words, and the flatbed still scans in the same cycle.
TEST(Feeder, EmptyAtTheFirstSheetKeepsTheWindowOpen)
{
    ScanJobRig rig(kSmallPage);
    ASSERT_TRUE(rig.OpenCycle(91, FaxTypeGray));
    rig.ChooseSource(kFeeder);
    // Ten previews take the ten sheets the test feeder holds.
    for (int sheet = 1; sheet <= 10; ++sheet) {
        rig.Click("previewButton");
        ASSERT_TRUE(rig.Until([&] { return rig.StatusText() == "Лист взят из устройства подачи"; }, 20000)) << sheet;
        rig.Window()->SetStatusText(QString());
    }
    rig.Click("scanButton");
    ASSERT_TRUE(rig.Until([&] { return rig.Count(-9) == 1; }, 20000));
    rig.SettleFor(1000);
    EXPECT_EQ(rig.States(), std::vector<int>{-9});
    EXPECT_EQ(rig.descriptions.back(), kEmptyFeeder);
    EXPECT_TRUE(rig.Window()->isVisible());
    EXPECT_EQ(QString::fromStdString(rig.StatusText()).toStdWString(), kEmptyFeeder);
    EXPECT_EQ(rig.machine->IsLastJob(91), false) << "the cycle goes on";

    rig.ChooseSource(kFlatbed);
    rig.Click("scanButton");
    ASSERT_TRUE(rig.Until([&] { return rig.Count(6) == 1; }, 30000));
    EXPECT_EQ(rig.States(), (std::vector<int>{-9, 1, 2, 3, 5, 6}));
}

// The source is remembered per model; a fresh store offers the device's own default.
TEST(Feeder, TheChosenSourceIsRememberedPerModel)
{
    ScanJobRig rig(kSmallPage);
    ASSERT_TRUE(rig.OpenCycle(95, FaxTypeGray));
    auto* sources = rig.Window()->findChild<QComboBox*>("sourceBox");
    EXPECT_TRUE(sources->isVisible());
    EXPECT_EQ(sources->currentText().toStdString(), kFlatbed);
    rig.ChooseSource(kFeeder);
    rig.Click("previewButton");
    ASSERT_TRUE(rig.Until([&] { return rig.StatusText() == "Лист взят из устройства подачи"; }, 20000));
    rig.Window()->close();
    EXPECT_EQ(QSettings().value("scan_sources").toMap().value("frontend-tester").toString().toStdString(), kFeeder);

    ASSERT_TRUE(rig.OpenCycle(96, FaxTypeGray));
    EXPECT_EQ(sources->currentText().toStdString(), kFeeder);
    EXPECT_TRUE(rig.States().empty());
}

// A stop from the page during a preview ends the preview and its cycle without a state.
TEST(Preview, AStopFromThePageEndsIt)
{
    ScanJobRig rig(kSmallPage + "read-delay true\nread-delay-duration 200000\n");
    ASSERT_TRUE(rig.OpenCycle(97, FaxTypeGray));
    rig.Click("previewButton");
    IpcRequest stop = MakeRequest(Wire(Command::StopScan));
    stop.nJobId = 97;
    ASSERT_TRUE(rig.client.Send(stop));
    ASSERT_TRUE(rig.Until([&] { return rig.machine->IsLastJob(97) && !rig.Window()->isVisible(); }, 5000));
    rig.SettleFor(1000);
    EXPECT_TRUE(rig.States().empty());
}
