#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <string>

#include "blankpagedetector.h"
#include "deskewer.h"
#include "sheetpainter.h"
#include "sheetpreparer.h"

namespace {

struct SheetCase {
    const char* name;
    int dpi;
    bool colour;
    std::function<cv::Mat(SheetPainter&)> paint;
};

std::string Describe(const SheetCase& c)
{
    return std::string(c.name) + ", " + std::to_string(c.dpi) + " dpi" + (c.colour ? ", colour" : ", gray");
}

} // namespace

TEST(BlankPageDetector, SheetsWithoutContentAreBlankAndAnyContentIsKept)
{
    struct Case {
        SheetCase sheet;
        bool blank;
    };
    const auto specks = [](SheetPainter& p) { return p.PaperWithSpecks(60); };
    const auto bleed = [](SheetPainter& p) { return p.BleedThrough(); };
    const auto line = [](SheetPainter& p) { return p.OneLineOfText(); };
    const auto signature = [](SheetPainter& p) { return p.Signature(); };
    const auto stamp = [](SheetPainter& p) { return p.Stamp(); };
    const auto faint = [](SheetPainter& p) { return p.Letter(SheetPainter::A4(), 240, 210); };
    const auto fainter = [](SheetPainter& p) { return p.Letter(SheetPainter::A4(), 240, 200); };
    const auto tinted = [](SheetPainter& p) { return p.Letter(SheetPainter::A4(), 180, 150); };
    const Case cases[] = {
        {{"paper with noise and specks", 200, false, specks}, true},
        {{"paper with noise and specks", 200, true, specks}, true},
        {{"paper with noise and specks", 300, false, specks}, true},
        {{"paper with noise and specks", 100, false, specks}, true},
        {{"bleed-through at 10 %", 200, false, bleed}, true},
        {{"bleed-through at 10 %", 200, true, bleed}, true},
        {{"bleed-through at 10 %", 300, false, bleed}, true},
        {{"one line of 9 pt text", 200, false, line}, false},
        {{"one line of 9 pt text", 200, true, line}, false},
        {{"one line of 9 pt text", 300, false, line}, false},
        {{"one line of 9 pt text", 100, false, line}, false},
        {{"a signature stroke", 200, false, signature}, false},
        {{"a signature stroke", 200, true, signature}, false},
        {{"a stamp", 200, true, stamp}, false},
        {{"a stamp", 200, false, stamp}, false},
        // Faint ink is content however light the paper's own level is.
        {{"faint text, 210 on 240", 200, false, faint}, false},
        {{"faint text, 210 on 240", 200, true, faint}, false},
        {{"faint text, 210 on 240", 300, false, faint}, false},
        {{"faint text, 210 on 240", 100, false, faint}, false},
        {{"faint text, 200 on 240", 200, false, fainter}, false},
        {{"light text on tinted paper, 150 on 180", 200, false, tinted}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.sheet));
        SheetPainter painter(c.sheet.dpi, c.sheet.colour);
        EXPECT_EQ(CBlankPageDetector::IsBlank(c.sheet.paint(painter), c.sheet.dpi), c.blank);
    }
}

TEST(BlankPageDetector, ContentInTheMarginIsNotLookedAt)
{
    SheetPainter painter(200, false);
    cv::Mat sheet = painter.Paper();
    cv::rectangle(sheet, cv::Rect(0, 0, sheet.cols, painter.Px(3)), cv::Scalar(0), cv::FILLED);
    cv::rectangle(sheet, cv::Rect(sheet.cols - painter.Px(3), 0, painter.Px(3), sheet.rows), cv::Scalar(0), cv::FILLED);
    EXPECT_TRUE(CBlankPageDetector::IsBlank(sheet, 200));
    cv::rectangle(sheet, cv::Rect(painter.Px(8), painter.Px(8), painter.Px(4), painter.Px(4)), cv::Scalar(0), cv::FILLED);
    EXPECT_FALSE(CBlankPageDetector::IsBlank(sheet, 200));
}

TEST(Deskewer, CrookedTextPagesComeOutStraight)
{
    struct Case {
        int dpi;
        bool colour;
        double degrees;
    };
    const Case cases[] = {
        {200, false, 0.5}, {200, false, -0.5}, {200, false, 3.0}, {200, false, -3.0},
        {200, false, 8.0}, {200, false, -8.0}, {200, true, 3.0},  {300, false, -3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + " degrees, " + std::to_string(c.dpi) + " dpi" +
                     (c.colour ? ", colour" : ", gray"));
        SheetPainter painter(c.dpi, c.colour);
        cv::Mat sheet = SheetPainter::Turned(painter.TextPageWithDiscs(), c.degrees);
        ASSERT_NEAR(painter.DiscAngle(sheet), c.degrees, 0.05);
        const cv::Size size = sheet.size();
        const int type = sheet.type();
        EXPECT_TRUE(CDeskewer::Straighten(sheet, c.dpi));
        EXPECT_EQ(sheet.size(), size);
        EXPECT_EQ(sheet.type(), type);
        EXPECT_LE(std::abs(painter.DiscAngle(sheet)), 0.2);
        // The corners turned in from outside the sheet are white.
        if (std::abs(c.degrees) >= 3) {
            EXPECT_EQ(cv::mean(sheet(cv::Rect(0, 0, 2, 2))), cv::Scalar(255, c.colour ? 255 : 0, c.colour ? 255 : 0));
        }
    }
}

TEST(Deskewer, SheetsWithoutTextLinesOrWithATinySkewStayAsTheyAre)
{
    struct Case {
        SheetCase sheet;
        double degrees;
    };
    const auto photo = [](SheetPainter& p) { return p.Photo(); };
    const auto text = [](SheetPainter& p) { return p.TextPageWithDiscs(); };
    const auto line = [](SheetPainter& p) { return p.OneLineOfText(); };
    const auto signature = [](SheetPainter& p) { return p.Signature(); };
    const auto strewn = [](SheetPainter& p) { return p.StrewnLetters(); };
    const Case cases[] = {
        {{"a photo", 200, false, photo}, 3.0},
        {{"letters strewn in no lines", 200, false, strewn}, 3.0},
        {{"a photo", 200, true, photo}, 3.0},
        {{"a text page", 200, false, text}, 0.2},
        {{"a text page", 200, false, text}, -0.2},
        {{"a text page", 200, false, text}, 0.0},
        {{"a text page", 200, false, text}, 11.0},
        {{"a signature stroke", 200, false, signature}, 3.0},
        {{"one line of 9 pt text", 200, false, line}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.sheet) + ", turned " + std::to_string(c.degrees));
        SheetPainter painter(c.sheet.dpi, c.sheet.colour);
        const cv::Mat turned = SheetPainter::Turned(c.sheet.paint(painter), c.degrees);
        cv::Mat sheet = turned.clone();
        EXPECT_FALSE(CDeskewer::Straighten(sheet, c.sheet.dpi));
        EXPECT_TRUE(SheetPainter::Identical(sheet, turned));
    }
}

TEST(SheetPreparer, EachSwitchDecidesItsOwnStep)
{
    using Outcome = CSheetPreparer::Outcome;
    struct Case {
        bool skipBlankSheets;
        bool deskew;
        Outcome blank;
        Outcome crooked;
    };
    const Case cases[] = {
        {true, true, Outcome::Blank, Outcome::Changed},
        {false, true, Outcome::AsRead, Outcome::Changed},
        {true, false, Outcome::Blank, Outcome::AsRead},
        {false, false, Outcome::AsRead, Outcome::AsRead},
    };
    SheetPainter painter(200, false);
    const cv::Mat blank = painter.PaperWithSpecks(30);
    const cv::Mat crooked = SheetPainter::Turned(painter.TextPageWithDiscs(), -3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("skip blank sheets ") + (c.skipBlankSheets ? "on" : "off") + ", deskew " +
                     (c.deskew ? "on" : "off"));
        const CSheetPreparer preparer(c.skipBlankSheets, c.deskew);
        for (const auto& [sheet, expected] : {std::pair{blank, c.blank}, std::pair{crooked, c.crooked}}) {
            cv::Mat prepared = sheet.clone();
            EXPECT_EQ(preparer.Prepare(prepared, 200), expected);
            EXPECT_EQ(SheetPainter::Identical(prepared, sheet), expected != Outcome::Changed);
        }
    }
}
