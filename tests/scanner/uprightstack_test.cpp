#include <QComboBox>
#include <cstdio>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "filebytes.h"
#include "imageprocessor.h"
#include "onebit.h"
#include "scannerrig.h"
#include "scanwindow.h"
#include "sheetpainter.h"
#include "tempdir.h"
#include "zemkosettings.h"

// A mixed stack from the test backend's feeder: letters fed upright, on their side and
// upside down, a photo, faint, tinted and normal pages; with rotate-upright and
// darken-faint-text on and off, each fax page (the scanned page as the processing loop
// converts it for the upload) is judged: which way its text stands and what a 50 %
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

cv::Mat FaxPage(const std::vector<unsigned char>& scanned)
{
    std::vector<unsigned char> fax;
    EXPECT_TRUE(CImageProcessor::ProcessGrayPng(scanned, kDpi, fax));
    return cv::imdecode(fax, cv::IMREAD_UNCHANGED);
}

cv::Mat FaxPage(const cv::Mat& sheet)
{
    std::vector<unsigned char> png;
    cv::imencode(".png", sheet, png);
    return FaxPage(png);
}

class UprightStack : public testing::TestWithParam<bool> {};

} // namespace

TEST_P(UprightStack, EachPageComesOutUprightAndLegibleInOrder)
{
    const bool on = GetParam();
    const std::vector<Sheet> sheets = Stack();
    TempDir dir;
    std::string conf = "device feed\nmodel Upright Stack\ndpi 200\nresolutions 200\nmode Gray\n";
    for (size_t n = 0; n < sheets.size(); ++n) {
        const std::string path = dir.File("sheet" + std::to_string(n) + ".png");
        cv::imwrite(path, SheetPainter::QuarterTurned(sheets[n].upright, sheets[n].quarters));
        conf += "sheet " + path + "\n";
    }
    ScannerRig rig(conf, {"zemkotest"});
    WriteSetting(Setting::SkipBlankPages, true);
    WriteSetting(Setting::Deskew, true);
    WriteSetting(Setting::RotateUpright, on);
    WriteSetting(Setting::DarkenFaintText, on);
    ASSERT_TRUE(rig.OpenCycle(61, FaxTypeGray));
    rig.Window()->findChild<QComboBox*>("sourceBox")->setCurrentText("ADF");
    ASSERT_TRUE(rig.Scan());

    std::vector<std::string> pages;
    for (const CProcessJob& job : rig.host.Jobs())
        if (!job.EndsJobOnly())
            pages.push_back(job.filePath);
    ASSERT_EQ(pages.size(), sheets.size()) << "no page left out, none added";
    for (size_t n = 0; n < sheets.size(); ++n) {
        const Sheet& sheet = sheets[n];
        SCOPED_TRACE(std::string(sheet.name) + (on ? ", settings on" : ", settings off"));
        const cv::Mat fax = FaxPage(ReadFileBytes(pages[n]));
        std::remove(pages[n].c_str());
        const cv::Mat fed = SheetPainter::QuarterTurned(sheet.upright, sheet.quarters);
        if (sheet.kind == Kind::Faint) {
            const OneBit bits = OneBit::Of(fax, sheet.strokes);
            if (on) {
                EXPECT_GE(bits.strokes, 0.9);
                EXPECT_LE(bits.paper, 0.01);
                EXPECT_GE(bits.whitePaper, 0.97);
            } else {
                EXPECT_TRUE(SheetPainter::Identical(fax, FaxPage(fed)));
            }
            continue;
        }
        const bool turned = on && sheet.kind == Kind::Text;
        EXPECT_TRUE(SheetPainter::Identical(fax, FaxPage(turned ? sheet.upright : fed)));
    }
}

INSTANTIATE_TEST_SUITE_P(ZemkoTest, UprightStack, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "SettingsOn" : "SettingsOff";
                         });
