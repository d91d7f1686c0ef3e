#include <QComboBox>
#include <QLabel>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "scannerrig.h"
#include "scansources.h"
#include "scanwindow.h"
#include "sheetpainter.h"
#include "tempdir.h"
#include "zemkosettings.h"

// Duplex stacks from the test backend's feeder: sheets painted at 200 dpi, each side with
// content carrying a black square at a place of its own, so the pages tell their order.
namespace {

constexpr int kDpi = 200;
constexpr int kMarks = 5;
constexpr double kMarkMm = 16;

cv::Point MarkCentre(const SheetPainter& painter, int mark)
{
    return {painter.Px(40 + 25 * mark), painter.Px(150)};
}

cv::Mat Marked(SheetPainter& painter, cv::Mat side, int mark)
{
    const int half = painter.Px(kMarkMm / 2);
    const cv::Point centre = MarkCentre(painter, mark);
    cv::rectangle(side, centre - cv::Point(half, half), centre + cv::Point(half, half), cv::Scalar::all(0), cv::FILLED);
    return side;
}

// The mark a page carries, -1 for none.
int MarkOf(const SheetPainter& painter, const cv::Mat& page)
{
    const int half = painter.Px(3);
    for (int mark = 0; mark < kMarks; ++mark) {
        const cv::Point centre = MarkCentre(painter, mark);
        if (cv::mean(page(cv::Rect(centre - cv::Point(half, half), centre + cv::Point(half, half))))[0] < 80)
            return mark;
    }
    return -1;
}

struct StackCase {
    const char* name;
    bool prepare;                  // skip-blank-pages and deskew
    bool allBlank;
    std::vector<int> marks;        // of the pages in order; -1 the blank back
    std::vector<int> states;
    const char* status;            // what the window's status holds at the end
    const char* source = "ADF Duplex";  // the device's name for its duplex feeder
};

void PrintTo(const StackCase& c, std::ostream* os)
{
    *os << c.name;
}

class DuplexStack : public testing::TestWithParam<StackCase> {};

// Front 1, back 1, front 2, a blank back 2, front 3 turned by 3°, back 3.
std::string WriteSheets(const TempDir& dir, bool allBlank, const std::string& source)
{
    SheetPainter painter(kDpi, false);
    std::vector<cv::Mat> sides{Marked(painter, painter.OneLineOfText(), 0),
                               Marked(painter, painter.Signature(), 1),
                               Marked(painter, painter.OneLineOfText(), 2),
                               painter.PaperWithSpecks(20),
                               SheetPainter::Turned(Marked(painter, painter.TextPageWithDiscs(), 3), 3),
                               Marked(painter, painter.OneLineOfText(), 4)};
    if (allBlank)
        sides = {painter.Paper(), painter.PaperWithSpecks(20), painter.BleedThrough(), painter.Paper()};
    std::string conf = "device duplex\nmodel Duplex Stack\ndpi 200\nresolutions 200\nmode Gray\nduplex\n"
                       "duplex-source " + source + "\n";
    for (size_t side = 0; side < sides.size(); ++side) {
        const std::string path = dir.File("side" + std::to_string(side) + ".png");
        cv::imwrite(path, sides[side]);
        conf += "sheet " + path + "\n";
    }
    return conf;
}

} // namespace

// The pages arrive front, back, front... as pages of one job; with the settings on, the blank
// back is left out without any state and the crooked front is sent straight.
TEST_P(DuplexStack, SendsTheSidesInOrder)
{
    const StackCase& c = GetParam();
    TempDir dir;
    ScannerRig rig(WriteSheets(dir, c.allBlank, c.source), {"zemkotest"});
    WriteSetting(Setting::SkipBlankPages, c.prepare);
    WriteSetting(Setting::Deskew, c.prepare);
    ASSERT_TRUE(rig.OpenCycle(51, FaxTypeGray));
    rig.Window()->findChild<QComboBox*>("sourceBox")->setCurrentText(c.source);
    rig.Click("scanButton");
    // An all-blank stack ends like an empty feeder: the cycle stays open for another try.
    const auto ended = [&] {
        const std::vector<int> codes = rig.host.StateCodes();
        return rig.CycleOver() || (!codes.empty() && codes.back() == -9);
    };
    ASSERT_TRUE(PumpUntil(ended, 120000));
    PumpUntil([] { return false; }, 300);

    EXPECT_EQ(rig.host.StateCodes(), c.states);
    EXPECT_EQ(rig.Window()->findChild<QLabel*>("statusLabel")->text().toStdString(), c.status);
    const SheetPainter painter(kDpi, false);
    std::vector<int> marks;
    for (const CProcessJob& job : rig.host.Jobs()) {
        if (job.EndsJobOnly())
            continue;
        const cv::Mat page = cv::imread(job.filePath, cv::IMREAD_GRAYSCALE);
        marks.push_back(MarkOf(painter, page));
        if (marks.back() == 3) {
            const double angle = painter.DiscAngle(page);
            EXPECT_NEAR(angle, c.prepare ? 0.0 : 3.0, 0.3) << "the crooked front";
        }
        std::remove(job.filePath.c_str());
    }
    EXPECT_EQ(marks, c.marks);
    if (!c.marks.empty()) {
        ASSERT_FALSE(rig.host.Jobs().empty());
        EXPECT_TRUE(rig.host.Jobs().back().EndsJobOnly());
    }
    if (c.allBlank) {
        ASSERT_FALSE(rig.host.ScanStates().empty());
        EXPECT_EQ(rig.host.ScanStates().back().description, L"Все листы пустые");
        EXPECT_TRUE(rig.Window()->isVisible()) << "the window stays open for another try";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ZemkoTest, DuplexStack,
    testing::Values(StackCase{"BlankBackLeftOut", true, false, {0, 1, 2, 3, 4}, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
                              "Страница 6, пропущено пустых листов: 1"},
                    StackCase{"SettingsOff", false, false, {0, 1, 2, -1, 3, 4},
                              {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, "Страница 7"},
                    StackCase{"AllBlank", true, true, {}, {-9}, "Все листы пустые"},
                    // Some backends call their duplex feeder just that.
                    StackCase{"SourceNamedDuplex", true, false, {0, 1, 2, 3, 4}, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
                              "Страница 6, пропущено пустых листов: 1", "Duplex"}),
    [](const testing::TestParamInfo<StackCase>& info) { return info.param.name; });

// The flatbed sends its sheet as read, blank or not, with the settings on.
TEST(FlatbedSheet, IsNeverLeftOut)
{
    ScannerRig rig("device flat\nmodel Flat Blank\nresolutions 100\nflatbed blank\n", {"zemkotest"});
    ASSERT_TRUE(rig.OpenCycle(52, FaxTypeGray));
    ASSERT_TRUE(rig.Scan());
    EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    ASSERT_EQ(rig.host.Jobs().size(), 1u);
    EXPECT_TRUE(rig.host.Jobs()[0].lastPage);
    std::remove(rig.host.Jobs()[0].filePath.c_str());
}

// Sources that feed sheets one after another, as backends name them.
TEST(ScanSources, DuplexSourcesAreFeeders)
{
    const std::vector<std::pair<const char*, bool>> names{
        {"Flatbed", false},   {"Transparency Unit", false}, {"ADF", true},    {"Automatic Document Feeder", true},
        {"ADF Duplex", true}, {"Duplex", true},             {"duplex", true}, {"ADF Front", true}};
    for (const auto& [name, feeder] : names)
        EXPECT_EQ(CScanSources::IsFeeder(name), feeder) << name;
}
