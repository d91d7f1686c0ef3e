// The agent's scanner on sane-airscan, a network backend nobody here wrote, against the eSCL
// endpoint on loopback: every SANE call runs in the agent's worker process, the windows and
// the job flow in this one.

#include <QComboBox>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "colourpages.h"
#include "esclendpoint.h"
#include "saneconfigdir.h"
#include "sanedeadlines.h"
#include "scannerrig.h"
#include "scanwindow.h"
#include "zemkosettings.h"

namespace {

constexpr int kDeadlineMs = 3000;
// The names airscan.conf gives the two endpoints; airscan lists them as the models.
const char* const kNet = "Zemko Net";
const char* const kOther = "Zemko Other";

// The colours of the pages handed to the host, the job's end left out.
std::vector<cv::Scalar> PageColours(const RecordingHost& host)
{
    std::vector<cv::Scalar> colours;
    for (const CProcessJob& job : host.Jobs()) {
        if (!job.EndsJobOnly())
            colours.push_back(ColourPages::Colour(job.filePath));
    }
    return colours;
}

void ExpectColours(const std::vector<cv::Scalar>& got, const std::vector<cv::Scalar>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t page = 0; page < got.size(); ++page)
        EXPECT_PRED2(ColourPages::Near, got[page], expected[page]) << "page " << page + 1;
}

// 1 and 2 for each of so many sheets.
std::vector<int> SheetStates(size_t sheets)
{
    std::vector<int> states;
    for (size_t sheet = 0; sheet < sheets; ++sheet)
        states.insert(states.end(), {1, 2});
    return states;
}

class AgentAirscan : public testing::Test
{
protected:
    // The endpoint "Zemko Net" with a red platen page, these sheets in its feeder and these
    // further options; with `other`, also "Zemko Other" with a yellow platen page. The
    // scanner reaches them through airscan alone.
    void StartScanner(const std::vector<cv::Scalar>& sheets, const std::vector<std::string>& options = {},
                      bool other = false)
    {
        std::vector<std::string> all = pages.EndpointOptions(kRed, sheets);
        all.insert(all.end(), options.begin(), options.end());
        ASSERT_TRUE(net.Start(all)) << net.Output();
        std::vector<std::pair<std::string, std::string>> devices = {{kNet, net.Url()}};
        if (other) {
            ASSERT_TRUE(otherNet.Start({"--platen", pages.Picture("other.jpg", kYellow)})) << otherNet.Output();
            devices.emplace_back(kOther, otherNet.Url());
        }
        rig = std::make_unique<ScannerRig>(SaneConfigDir::AirscanConf(devices), std::vector<std::string>{"airscan"});
        // The sheets are plain colours: they are sent as read.
        WriteSetting(Setting::SkipBlankPages, false);
    }

    // Opens a cycle, picks the source and scans until the cycle is over.
    void ScanFrom(int jobId, const std::string& source)
    {
        ASSERT_TRUE(rig->OpenCycle(jobId, FaxTypeColor, 5));
        PickSource(source);
        ASSERT_TRUE(rig->Scan());
    }

    void PickSource(const std::string& source)
    {
        rig->Window()->findChild<QComboBox*>("sourceBox")->setCurrentText(QString::fromStdString(source));
    }

    // A feeder's window is hidden by a call queued before its cycle ends.
    bool WindowGone() const
    {
        return PumpUntil([this] { return !rig->Window()->isVisible(); }, 2000);
    }

    ColourPages pages;
    EsclEndpoint net;
    EsclEndpoint otherNet;
    // Ended before the endpoints, so its worker closes its device while they still answer.
    std::unique_ptr<ScannerRig> rig;
};

} // namespace

// Both endpoints' scanners are offered for choice; the one chosen is stored with its device name.
TEST_F(AgentAirscan, SelectionOffersTheEndpointsScanners)
{
    StartScanner({}, {}, true);
    rig->RequestChoice(4);
    QWidget* window = FindTopLevel("SelectScannerWindow");
    auto* list = window->findChild<QListView*>("scannerList");
    const auto offered = [&] {
        QStringList models;
        for (int row = 0; list->model() && row < list->model()->rowCount(); ++row)
            models << list->model()->index(row, 0).data().toString();
        return models;
    };
    // A window shown at once with an older listing is updated when the fresh one arrives.
    ASSERT_TRUE(PumpUntil([&] { return window->isVisible() && offered() == QStringList{kNet, kOther}; }, 20000))
        << offered().join(", ").toStdString();

    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    QTest::mouseClick(window->findChild<QPushButton*>("btn_ok"), Qt::LeftButton);
    ASSERT_EQ(rig->host.SelectStates().size(), 1u);
    EXPECT_EQ(rig->host.SelectStates()[0].connection, 4);
    EXPECT_EQ(rig->host.SelectStates()[0].model, L"Zemko Other");
    EXPECT_EQ(ReadSetting(Setting::SelectedScanner).toString(), kOther);
    EXPECT_EQ(rig->scanner->Directory().Selected().name, "airscan:e1:Zemko Other");
}

// The remembered scanner, not the first one listed, scans the page: the other endpoint's
// platen page arrives with states 1 and 2, and the first endpoint never gets a job.
TEST_F(AgentAirscan, RememberedScannerScansItsPage)
{
    StartScanner({}, {}, true);
    WriteSetting(Setting::SelectedScanner, kOther);
    ScanFrom(71, "Flatbed");
    EXPECT_EQ(rig->host.StateCodes(), SheetStates(1));
    ASSERT_FALSE(rig->host.ScanStates().empty());
    EXPECT_NE(rig->host.ScanStates()[0].description.find(L"\"name\":\"Zemko Other\""), std::wstring::npos);
    ASSERT_EQ(rig->host.Jobs().size(), 1u);
    EXPECT_TRUE(rig->host.Jobs()[0].lastPage);
    EXPECT_EQ(rig->host.Jobs()[0].jobId, 71);
    // The endpoint offers 75, 150 and 300 dpi: 200 is rounded, so 300 is taken, and said.
    EXPECT_EQ(rig->host.Jobs()[0].resolution, 300);
    EXPECT_NE(rig->host.ScanStates()[0].description.find(L"\"dpi\":\"300\""), std::wstring::npos);
    ExpectColours(PageColours(rig->host), {kYellow});
    EXPECT_NE(otherNet.Output().find("POST /eSCL/ScanJobs 201"), std::string::npos) << otherNet.Output();
    EXPECT_EQ(net.Output().find("POST /eSCL/ScanJobs"), std::string::npos) << net.Output();
    rig->RemovePages();
}

class AgentAirscanStack : public AgentAirscan, public testing::WithParamInterface<StackCase>
{
};

// N sheets in the endpoint's feeder make N pages of one job, each with its 1 and 2, in order,
// and then the job's end.
TEST_P(AgentAirscanStack, SendsEverySheetThenTheJobsEnd)
{
    const StackCase& stack = GetParam();
    StartScanner({kBlue, kGreen, kRed, kGreen}, stack.options);
    ScanFrom(72, stack.source);
    EXPECT_EQ(rig->host.StateCodes(), SheetStates(stack.pages.size()));
    ExpectColours(PageColours(rig->host), stack.pages);
    ASSERT_EQ(rig->host.Jobs().size(), stack.pages.size() + 1);
    EXPECT_TRUE(rig->host.Jobs().back().EndsJobOnly());
    EXPECT_TRUE(WindowGone());
    rig->RemovePages();
}

INSTANTIATE_TEST_SUITE_P(Airscan, AgentAirscanStack, testing::ValuesIn(FeederStacks()),
                         [](const testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

struct SilentCase {
    const char* name;
    const char* source;
    const char* silentPage;         // the page of the job that falls silent
    std::vector<int> states;        // what the page hears of the silent job
    std::vector<cv::Scalar> pages;  // sent of the silent job; the sheets are blue and green
    std::vector<cv::Scalar> next;   // the pages of the next job
};

void PrintTo(const SilentCase& silent, std::ostream* os)
{
    *os << silent.name;
}

class AgentAirscanSilent : public AgentAirscan, public testing::WithParamInterface<SilentCase>
{
protected:
    SaneDeadlines deadlines{kDeadlineMs};
};

// The endpoint announces a page and falls silent after 2000 bytes of it: within the deadline
// the page hears -9 saying that the scanner stopped answering, pages complete before it are
// still sent with the job's end, the window is gone, no file is left, this process lives on,
// and the next scan works once the endpoint answers again.
TEST_P(AgentAirscanSilent, EndsTheCycleInTimeAndTheNextScanWorks)
{
    const SilentCase& silent = GetParam();
    const pid_t agent = getpid();
    const std::set<std::string> before = ScanFolderFiles();
    StartScanner({kBlue, kGreen}, {"--silent-after", "2000", "--silent-page", silent.silentPage});
    ASSERT_TRUE(rig->OpenCycle(73, FaxTypeColor, 5));
    PickSource(silent.source);
    QElapsedTimer clock;
    clock.start();
    rig->Click("scanButton");
    ASSERT_TRUE(PumpUntil([&] { return rig->host.StateCodes().size() == silent.states.size() && rig->CycleOver(); },
                          kDeadlineMs + 5000))
        << testing::PrintToString(rig->host.StateCodes()) << net.Output();
    EXPECT_LE(clock.elapsed(), kDeadlineMs + 5000);
    EXPECT_NE(net.Output().find("silent after 2000 bytes"), std::string::npos) << net.Output();
    EXPECT_EQ(rig->host.StateCodes(), silent.states);
    EXPECT_EQ(rig->host.ScanStates().back().description, kStoppedAnswering);
    ExpectColours(PageColours(rig->host), silent.pages);
    EXPECT_EQ(rig->host.Jobs().size(), silent.pages.empty() ? 0u : silent.pages.size() + 1);
    EXPECT_TRUE(WindowGone());
    rig->RemovePages();
    EXPECT_EQ(ScanFolderFiles(), before);
    EXPECT_EQ(getpid(), agent);

    ASSERT_TRUE(net.Control(R"({"silent_after": null})"));
    rig->host.Clear();
    ScanFrom(74, silent.source);
    EXPECT_EQ(rig->host.StateCodes(), SheetStates(silent.next.size()));
    ExpectColours(PageColours(rig->host), silent.next);
    rig->RemovePages();
}

INSTANTIATE_TEST_SUITE_P(
    Airscan, AgentAirscanSilent,
    // airscan's start of a job returns once the job is made: the silent platen page hangs in
    // its read, after its 1. The start of a later sheet waits for that sheet's picture: the
    // silent second sheet hangs before its 1.
    testing::Values(SilentCase{"PlatenPage", "Flatbed", "1", {1, -9}, {}, {kRed}},
                    SilentCase{"SecondSheet", "ADF", "2", {1, 2, -9}, {kBlue}, {kBlue, kGreen}}),
    [](const testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });
