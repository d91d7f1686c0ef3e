#include <QComboBox>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "filebytes.h"
#include "imageprocessor.h"
#include "onebit.h"
#include "scannerrig.h"
#include "scanwindow.h"
#include "sheetpainter.h"
#include "sheetpreparer.h"
#include "tempdir.h"
#include "zemkosettings.h"

// A mixed stack from the test backend's feeder: letters fed upright, on their side and
// upside down, a photo, faint, tinted and normal pages; with rotate-upright and
// darken-faint-text on and off, each fax page (the scanned page as the processing loop
// converts it for the upload, with the steps its job carries) is judged: which way its text stands and what a 50 %
// threshold leaves of its strokes and paper.
namespace {

constexpr int kDpi = 200;

enum class Kind { Text, Photo, Faint };

struct Sheet {
    const char* name;
    Kind kind;
    cv::Mat upright;
    int quarters;     // clockwise quarter turns it is fed with
    cv::Mat strokes;  // of faint pages
};

std::vector<Sheet> Stack()
{
    std::vector<Sheet> sheets;
    const auto letter = [&sheets](const char* name, cv::Size2d size, int quarters, uint64_t seed) {
        SheetPainter painter(kDpi, false, seed);
        sheets.push_back({name, Kind::Text, painter.Letter(size, 243, 35), quarters, cv::Mat()});
    };
    const auto faint = [&sheets](const char* name, int paper, int ink, uint64_t seed) {
        SheetPainter painter(kDpi, false, seed);
        cv::Mat strokes;
        cv::Mat sheet = painter.Letter(SheetPainter::A4(), paper, ink, &strokes);
        sheets.push_back({name, Kind::Faint, sheet, 0, strokes});
    };
    letter("upright A4", SheetPainter::A4(), 0, 1);
    letter("A5 landscape fed turned by 90", SheetPainter::A5Landscape(), 1, 2);
    SheetPainter painter(kDpi, false, 3);
    sheets.push_back({"photo fed on its side", Kind::Photo, painter.Photo(), 1, cv::Mat()});
    faint("faint text, 210 on 240", 240, 210, 4);
    letter("A4 upside down", SheetPainter::A4(), 2, 5);
    faint("text on tinted paper 185", 185, 35, 6);
    letter("A5 landscape fed turned by 270", SheetPainter::A5Landscape(), 3, 7);
    letter("normal A4", SheetPainter::A4(), 0, 8);
    return sheets;
}

// The page as the processing loop converts it, with the sheet steps its job carries.
cv::Mat FaxPage(const std::vector<unsigned char>& scanned, const CSheetSteps& steps)
{
    std::vector<unsigned char> fax;
    EXPECT_TRUE(CImageProcessor::ProcessGrayPng(scanned, kDpi, fax, CSheetPreparer::ForConversion(steps)));
    return cv::imdecode(fax, cv::IMREAD_UNCHANGED);
}

cv::Mat FaxPage(const cv::Mat& sheet)
{
    std::vector<unsigned char> png;
    cv::imencode(".png", sheet, png);
    return FaxPage(png, CSheetSteps());
}

// The backend's feeder holds the sheets as fed, in order.
std::string FeederConf(const TempDir& dir, const char* mode, const std::vector<cv::Mat>& fed)
{
    std::string conf = std::string("device feed\nmodel Stack\ndpi 200\nresolutions 200\nmode ") + mode + "\n";
    for (size_t n = 0; n < fed.size(); ++n) {
        const std::string path = dir.File("sheet" + std::to_string(n) + ".png");
        cv::imwrite(path, fed[n]);
        conf += "sheet " + path + "\n";
    }
    return conf;
}

// The page jobs of the whole stack, scanned from the feeder for a job of `faxType`.
std::vector<CProcessJob> StackPages(ScannerRig& rig, int jobId, FaxType faxType)
{
    std::vector<CProcessJob> pages;
    if (!rig.OpenCycle(jobId, faxType))
        return pages;
    rig.Window()->findChild<QComboBox*>("sourceBox")->setCurrentText("ADF");
    EXPECT_TRUE(rig.Scan());
    for (const CProcessJob& job : rig.host.Jobs())
        if (!job.EndsJobOnly())
            pages.push_back(job);
    return pages;
}

class UprightStack : public testing::TestWithParam<bool> {};

} // namespace

TEST_P(UprightStack, EachPageComesOutUprightAndLegibleInOrder)
{
    const bool on = GetParam();
    const std::vector<Sheet> sheets = Stack();
    TempDir dir;
    std::vector<cv::Mat> fed;
    for (const Sheet& sheet : sheets)
        fed.push_back(SheetPainter::QuarterTurned(sheet.upright, sheet.quarters));
    ScannerRig rig(FeederConf(dir, "Gray", fed), {"zemkotest"});
    WriteSetting(Setting::SkipBlankPages, true);
    WriteSetting(Setting::Deskew, true);
    WriteSetting(Setting::RotateUpright, on);
    WriteSetting(Setting::DarkenFaintText, on);
    const std::vector<CProcessJob> pages = StackPages(rig, 61, FaxTypeGray);
    ASSERT_EQ(pages.size(), sheets.size()) << "no page left out, none added";
    for (size_t n = 0; n < sheets.size(); ++n) {
        const Sheet& sheet = sheets[n];
        SCOPED_TRACE(std::string(sheet.name) + (on ? ", settings on" : ", settings off"));
        const std::vector<unsigned char> saved = ReadFileBytes(pages[n].filePath);
        std::remove(pages[n].filePath.c_str());
        // The scan thread saves the sheet as read; its conversion darkens and turns it.
        EXPECT_TRUE(SheetPainter::Identical(FaxPage(saved, CSheetSteps()), FaxPage(fed[n])));
        EXPECT_EQ(pages[n].sheetSteps.darkenFaintText, on);
        EXPECT_EQ(pages[n].sheetSteps.turnUpright, on);
        const cv::Mat fax = FaxPage(saved, pages[n].sheetSteps);
        if (sheet.kind == Kind::Faint) {
            const OneBit bits = OneBit::Of(fax, sheet.strokes);
            if (on) {
                EXPECT_GE(bits.strokes, 0.9);
                EXPECT_LE(bits.paper, 0.01);
                EXPECT_GE(bits.whitePaper, 0.97);
            } else {
                EXPECT_TRUE(SheetPainter::Identical(fax, FaxPage(fed[n])));
            }
            continue;
        }
        const bool turned = on && sheet.kind == Kind::Text;
        EXPECT_TRUE(SheetPainter::Identical(fax, FaxPage(turned ? sheet.upright : fed[n])));
    }
}

INSTANTIATE_TEST_SUITE_P(ZemkoTest, UprightStack, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "SettingsOn" : "SettingsOff";
                         });

// A colour fax is uploaded as its JPEG pages are saved: the scan thread turns and darkens
// each sheet of a colour stack before it saves it, and the page job asks no conversion.
TEST(UprightColourStack, PagesAreSavedUpright)
{
    SheetPainter painter(kDpi, true, 9);
    const cv::Mat sheets[] = {painter.Letter(SheetPainter::A4(), 243, 35),
                              painter.Letter(SheetPainter::A5Landscape(), 243, 35)};
    TempDir dir;
    const std::vector<cv::Mat> fed{SheetPainter::QuarterTurned(sheets[0], 2), SheetPainter::QuarterTurned(sheets[1], 1)};
    ScannerRig rig(FeederConf(dir, "Color", fed), {"zemkotest"});
    const std::vector<CProcessJob> pages = StackPages(rig, 62, FaxTypeColor);
    ASSERT_EQ(pages.size(), std::size(sheets));
    for (size_t n = 0; n < pages.size(); ++n) {
        SCOPED_TRACE("colour sheet " + std::to_string(n));
        const cv::Mat page = cv::imread(pages[n].filePath, cv::IMREAD_GRAYSCALE);
        std::remove(pages[n].filePath.c_str());
        EXPECT_FALSE(pages[n].sheetSteps.darkenFaintText || pages[n].sheetSteps.turnUpright);
        cv::Mat upright;
        cv::cvtColor(sheets[n], upright, cv::COLOR_BGR2GRAY);
        ASSERT_EQ(page.size(), upright.size()) << "a quarter turn swaps width and height";
        // JPEG keeps no pixel exact: the page lies far nearer the upright sheet than the
        // same sheet upside down.
        const cv::Mat upsideDown = SheetPainter::QuarterTurned(upright, 2);
        EXPECT_LT(cv::norm(page, upright, cv::NORM_L1), 0.5 * cv::norm(page, upsideDown, cv::NORM_L1));
    }
}
