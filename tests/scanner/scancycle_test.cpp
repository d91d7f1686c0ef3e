#include <QPainter>
#include <QRegularExpression>
#include <QWebElement>
#include <QSettings>
#include <QWebFrame>
#include <QWebView>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sane/sane.h>

#include "scannerrig.h"
#include "scanwindow.h"
#include "showcount.h"

namespace {

const std::string kPicture =
    "number_of_devices 2\nresolution 100.0\nbr_x 40.0\nbr_y 30.0\ntest-picture \"Color pattern\"\n";
const std::vector<std::string> kScanimageColor200 = {"-d", "test:0", "--mode", "Color", "--resolution", "200"};
const std::wstring kDescription = L"{\"cs\":\"1\",\"dpi\":\"200\",\"mode\":\"5\",\"name\":\"frontend-tester\"}";

std::set<std::string> NewFiles(const std::set<std::string>& before)
{
    std::set<std::string> added;
    for (const auto& file : ScanFolderFiles()) {
        if (!before.count(file))
            added.insert(file);
    }
    return added;
}

// The picture the scan window's page shows, decoded from the page itself.
cv::Mat ShownPreview(QWebView* view)
{
    const QWebElement image = view->page()->mainFrame()->findFirstElement("#scan-image");
    const QString background = image.styleProperty("background-image", QWebElement::InlineStyle);
    const QString marker = "base64,";
    const int start = background.indexOf(marker);
    if (start < 0)
        return cv::Mat();
    QString data = background.mid(start + marker.size());
    data.remove(QRegularExpression("[^A-Za-z0-9+/=]"));
    const QByteArray png = QByteArray::fromBase64(data.toLatin1());
    return cv::imdecode(std::vector<uchar>(png.begin(), png.end()), cv::IMREAD_UNCHANGED);
}

} // namespace

class ScanCycleFrames : public testing::TestWithParam<FrameCase> {};

// The page saved through the windows holds the pixels scanimage delivers for
// the same settings (16-bit samples narrowed to their high byte).
TEST_P(ScanCycleFrames, SavedPageMatchesScanimage)
{
    ScannerRig rig(kPicture + GetParam().conf);
    ASSERT_TRUE(rig.OpenCycle(11, FaxTypeGray));
    ASSERT_TRUE(rig.Scan());
    ASSERT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    ASSERT_EQ(rig.host.Jobs().size(), 1u);
    const std::string page = rig.host.Jobs()[0].filePath;
    EXPECT_EQ(page.substr(page.size() - 4), ".png");
    const cv::Mat saved = cv::imread(page, cv::IMREAD_UNCHANGED);
    const cv::Mat reference = rig.sane.Reference(kScanimageColor200, GetParam().lostPixels);
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(saved.size(), reference.size());
    ASSERT_EQ(saved.type(), reference.type());
    EXPECT_EQ(cv::norm(saved, reference, cv::NORM_INF), 0.0);
    rig.RemovePages();
}

INSTANTIATE_TEST_SUITE_P(
    TestBackend, ScanCycleFrames,
    testing::Values(FrameCase{"Color8", "depth 8\n", 0}, FrameCase{"Color16", "depth 16\n", 0},
                    FrameCase{"UnknownHeight", "hand-scanner true\n", 0},
                    FrameCase{"ReadsEndingMidLine", "read-limit true\nread-limit-size 1001\n", 0},
                    FrameCase{"PaddedLines", "ppl-loss 7\n", 7}),
    [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(ScanCycle, ReportsDescriptionQueuesPageAndRemembersScanner)
{
    ScannerRig rig(kPicture);
    EXPECT_EQ(rig.scanner->GetCurrentJobId(), -1);
    ASSERT_TRUE(rig.OpenCycle(21, FaxTypeColor, 8));
    EXPECT_EQ(rig.scanner->GetCurrentJobId(), 21);
    ASSERT_TRUE(rig.Scan());
    EXPECT_EQ(rig.scanner->GetCurrentJobId(), -1);

    const auto states = rig.host.ScanStates();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].connection, 8);
    EXPECT_EQ(states[0].state, 1);
    EXPECT_EQ(states[0].info, 5);
    EXPECT_EQ(states[0].description, kDescription);
    EXPECT_EQ(states[1].connection, 8);
    EXPECT_EQ(states[1].state, 2);
    EXPECT_EQ(states[1].info, 0);
    EXPECT_EQ(states[1].description, L"");

    ASSERT_EQ(rig.host.Jobs().size(), 1u);
    const CProcessJob job = rig.host.Jobs()[0];
    EXPECT_EQ(job.jobId, 21);
    EXPECT_EQ(job.connection, 8);
    EXPECT_EQ(job.apiKey, "key-21");
    EXPECT_EQ(job.messageId, 1021);
    EXPECT_EQ(job.faxType, FaxTypeColor);
    EXPECT_EQ(job.resolution, 200);
    EXPECT_EQ(job.filePath.rfind(TestWorkPaths().scan + "/", 0), 0u);
    EXPECT_EQ(job.filePath.substr(job.filePath.size() - 4), ".jpg");
    const cv::Mat page = cv::imread(job.filePath);
    EXPECT_EQ(page.cols, 314);
    EXPECT_EQ(page.rows, 236);

    QSettings settings;
    EXPECT_EQ(settings.value("selected_scanner").toString(), "frontend-tester");
    EXPECT_EQ(settings.value("scan_mode").toInt(), 5);
    rig.RemovePages();
}

struct ResolutionCase {
    const char* conf;
    int expectedDpi;
};

void PrintTo(const ResolutionCase& c, std::ostream* os)
{
    *os << c.expectedDpi << " dpi";
}

class ScanResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(ScanResolution, FirstExactlyKeptValueIsReported)
{
    ScannerRig rig(kPicture + GetParam().conf);
    ASSERT_TRUE(rig.OpenCycle(5));
    ASSERT_TRUE(rig.Scan());
    ASSERT_EQ(rig.host.Jobs().size(), 1u);
    EXPECT_EQ(rig.host.Jobs()[0].resolution, GetParam().expectedDpi);
    const std::wstring dpi = L"\"dpi\":\"" + std::to_wstring(GetParam().expectedDpi) + L"\"";
    EXPECT_NE(rig.host.ScanStates()[0].description.find(dpi), std::wstring::npos);
    rig.RemovePages();
}

INSTANTIATE_TEST_SUITE_P(
    TestBackend, ScanResolution,
    testing::Values(ResolutionCase{"", 200},
                    ResolutionCase{"resolution_min 150.0\nresolution_max 600.0\nresolution_quant 150.0\n", 300},
                    ResolutionCase{"resolution_min 600.0\nresolution_max 600.0\nresolution 600.0\n", 600}));

struct FailureCase {
    const char* name;
    bool preview;
    std::vector<int> states;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ReadFailure, EndsCycleWithMinus9AndHidesWindow)
{
    ScannerRig rig(kPicture + "read-status-code \"SANE_STATUS_IO_ERROR\"\n");
    ASSERT_TRUE(rig.OpenCycle(41));
    if (GetParam().preview)
        ASSERT_TRUE(rig.Preview());
    else
        ASSERT_TRUE(rig.Scan());
    ASSERT_TRUE(PumpUntil([&] { return rig.CycleOver() && !rig.Window()->isVisible(); }, 10000));
    EXPECT_EQ(rig.host.StateCodes(), GetParam().states);
    EXPECT_TRUE(rig.host.Jobs().empty());
    ASSERT_TRUE(rig.OpenCycle(42));
    EXPECT_EQ(rig.scanner->GetCurrentJobId(), 42);
}

INSTANTIATE_TEST_SUITE_P(TestBackend, ReadFailure,
                         testing::Values(FailureCase{"Preview", true, {-9}}, FailureCase{"Scan", false, {1, -9}}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(ScanCycle, DeviceHeldElsewhereGivesMinus3)
{
    ScannerRig rig("device held\nfail open busy\n", {"zemkotest"});
    ASSERT_TRUE(rig.WaitListed());
    CScanJob job = MakeJob(51, FaxTypeGray, 3);
    rig.RequestScan(job);
    ASSERT_TRUE(PumpUntil([&] { return !rig.host.ScanStates().empty(); }, 10000));
    EXPECT_EQ(rig.host.StateCodes(), std::vector<int>{-3});
    EXPECT_TRUE(rig.CycleOver());
    EXPECT_FALSE(rig.Window()->isVisible());
}

TEST(ScanCycle, EmptyDeviceTableGivesMinus2AfterWaiting)
{
    ScannerRig rig("", {});
    ASSERT_TRUE(rig.WaitListed());
    CScanJob job = MakeJob(52, FaxTypeGray, 3);
    ShowCount wait(FindTopLevel("CWaitingDialog"));
    rig.RequestScan(job);
    ASSERT_TRUE(PumpUntil([&] { return !rig.host.ScanStates().empty(); }, 15000));
    EXPECT_EQ(wait.Count(), 1);
    EXPECT_EQ(rig.host.StateCodes(), std::vector<int>{-2});
    EXPECT_TRUE(rig.CycleOver());
}

TEST(ScanCycle, SecondRequestDuringCycleIsIgnored)
{
    ScannerRig rig(kPicture);
    ASSERT_TRUE(rig.OpenCycle(61, FaxTypeGray, 7));
    CScanJob second = MakeJob(62, FaxTypeGray, 9);
    rig.RequestScan(second);
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(rig.scanner->GetCurrentJobId(), 61);
    ASSERT_TRUE(rig.Scan());
    for (const auto& state : rig.host.ScanStates())
        EXPECT_EQ(state.connection, 7);
    EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    rig.RemovePages();
}

TEST(ScanCycle, StopBeforeScanEndsAfterOneReadWithoutState)
{
    ScannerRig rig(kPicture);
    ASSERT_TRUE(rig.OpenCycle(71));
    EXPECT_EQ(rig.scanner->GetCurrentJobId(), 71);
    rig.scanner->Abort();
    ASSERT_TRUE(rig.Scan());
    EXPECT_EQ(rig.host.StateCodes(), std::vector<int>{1});
    EXPECT_TRUE(rig.host.Jobs().empty());
    ASSERT_TRUE(rig.OpenCycle(72));
}

// Previews reach the window in memory: no file of them exists at any time.
TEST(ScanCycle, PreviewsLeaveNoFilesAndClosingEndsCycleSilently)
{
    ScannerRig rig(kPicture);
    ASSERT_TRUE(rig.OpenCycle(81));
    const std::set<std::string> before = ScanFolderFiles();
    for (int preview = 0; preview < 3; ++preview) {
        ASSERT_TRUE(rig.Preview());
        EXPECT_TRUE(NewFiles(before).empty());
    }
    EXPECT_FALSE(ShownPreview(rig.WebView()).empty());
    rig.Window()->close();
    EXPECT_TRUE(NewFiles(before).empty());
    EXPECT_TRUE(rig.CycleOver());
    EXPECT_TRUE(rig.host.ScanStates().empty());
    ASSERT_TRUE(rig.OpenCycle(82));
}

TEST(ScanCycle, ClosingDuringPreviewWaitsForThePreview)
{
    ScannerRig rig(kPicture + "read-limit true\nread-limit-size 20000\nread-delay true\nread-delay-duration 200000\n");
    ASSERT_TRUE(rig.OpenCycle(91));
    const std::set<std::string> before = ScanFolderFiles();
    rig.Click("previewButton");
    rig.Window()->close();
    EXPECT_EQ(rig.scanner->GetCurrentJobId(), 91);
    ASSERT_TRUE(PumpUntil([&] { return rig.CycleOver(); }, 30000));
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(rig.host.ScanStates().empty());
    EXPECT_TRUE(NewFiles(before).empty());
    ASSERT_TRUE(rig.OpenCycle(92));
}

// The preview is the device's frame at its own settings and fills the whole view,
// stretched, so the selection's percentages refer to the picture.
TEST(ScanCycle, PreviewShowsPictureOverWholeView)
{
    ScannerRig rig(kPicture);
    ASSERT_TRUE(rig.OpenCycle(95));
    ASSERT_TRUE(rig.Preview());
    const cv::Mat preview = ShownPreview(rig.WebView());
    ASSERT_FALSE(preview.empty());
    const cv::Mat reference = rig.sane.Reference({"-d", "test:0", "--mode", "Color"});
    ASSERT_EQ(preview.size(), reference.size());
    EXPECT_EQ(cv::norm(preview, reference, cv::NORM_INF), 0.0);

    QWebView* view = rig.WebView();
    QImage shown;
    ASSERT_TRUE(PumpUntil(
        [&] {
            shown = QImage(view->size(), QImage::Format_RGB888);
            QPainter painter(&shown);
            view->page()->mainFrame()->render(&painter);
            return shown.pixelColor(150, 200) != QColor(Qt::white);
        },
        5000));
    const cv::Mat rendered(shown.height(), shown.width(), CV_8UC3, shown.bits(), size_t(shown.bytesPerLine()));
    cv::Mat renderedBgr, renderedBlocks, previewBlocks;
    cv::cvtColor(rendered, renderedBgr, cv::COLOR_RGB2BGR);
    cv::resize(renderedBgr, renderedBlocks, cv::Size(6, 6), 0, 0, cv::INTER_AREA);
    cv::resize(preview, previewBlocks, cv::Size(6, 6), 0, 0, cv::INTER_AREA);
    EXPECT_LT(cv::norm(renderedBlocks, previewBlocks, cv::NORM_INF), 40.0);
}
