#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "deskewer.h"
#include "onebit.h"
#include "pagemarks.h"
#include "sheetpainter.h"
#include "sheetpreparer.h"
#include "skewestimator.h"

// Sheets of a stack through the steps that turn them upright and darken faint ink,
// each with its setting on and off, judged on the page that comes out: which way its
// text stands, and what a fax receiver's 50 % threshold leaves of its strokes and paper.
namespace {

constexpr int kDpi = 200;

struct Sheet {
    std::string name;
    cv::Mat upright;  // as it should come out
    int quarters;     // clockwise quarter turns it was fed with
    bool text;        // enough text to be turned
};

// An upright letter; A4 fed the right way or upside down, A5 landscape fed on its side.
Sheet TextSheet(int quarters, uint64_t seed)
{
    SheetPainter painter(kDpi, false, seed);
    const cv::Size2d size = quarters % 2 ? SheetPainter::A5Landscape() : SheetPainter::A4();
    return {"text turned " + std::to_string(90 * quarters), painter.Letter(size, 243, 35), quarters, true};
}

Sheet PhotoSheet(int quarters)
{
    SheetPainter painter(kDpi, false, 9);
    return {"photo turned " + std::to_string(90 * quarters), painter.Photo(), quarters, false};
}

} // namespace

TEST(UprightSheets, TextIsTurnedUprightAndEverythingElseStaysAsRead)
{
    const std::vector<Sheet> single = {TextSheet(0, 1), TextSheet(1, 2), TextSheet(2, 3), TextSheet(3, 4),
                                       PhotoSheet(1), PhotoSheet(2)};
    // A mixed stack through one preparer: each sheet judged on its own, the order kept.
    const std::vector<Sheet> mixed = {TextSheet(2, 5), PhotoSheet(0), TextSheet(0, 6), TextSheet(3, 7)};
    for (bool on : {true, false}) {
        for (const auto& [stack, sheets] : {std::pair{"single sheets", &single}, std::pair{"mixed stack", &mixed}}) {
            const CSheetPreparer preparer(false, false, on, false);
            for (const Sheet& sheet : *sheets) {
                SCOPED_TRACE(std::string(stack) + ": " + sheet.name + (on ? ", rotate-upright on" : ", off"));
                const cv::Mat fed = SheetPainter::QuarterTurned(sheet.upright, sheet.quarters);
                cv::Mat page = fed.clone();
                const bool turns = on && sheet.text && sheet.quarters != 0;
                EXPECT_EQ(preparer.Prepare(page, kDpi),
                          turns ? CSheetPreparer::Outcome::Changed : CSheetPreparer::Outcome::AsRead);
                EXPECT_TRUE(SheetPainter::Identical(page, turns ? sheet.upright : fed))
                    << "a quarter turn swaps width and height";
            }
        }
    }
}

TEST(LegibleSheets, FaintAndTintedInkPrintsInOneBitAndOtherPagesKeepTheirLevels)
{
    struct Case {
        const char* name;
        bool colour;
        int paper;
        int ink;
    };
    const Case letters[] = {
        {"faint, 210 on 240", false, 240, 210}, {"faint, 190 on 240", false, 240, 190},
        {"faint colour scan, 205 on 240", true, 240, 205}, {"tinted paper 170", false, 170, 35},
        {"tinted paper 200", false, 200, 35},   {"normal, 35 on 243", false, 243, 35},
    };
    for (bool on : {true, false}) {
        const CSheetPreparer preparer(false, false, false, on);
        for (const Case& c : letters) {
            SCOPED_TRACE(std::string(c.name) + (on ? ", darken-faint-text on" : ", off"));
            SheetPainter painter(kDpi, c.colour, 11);
            cv::Mat strokes;
            const cv::Mat read = painter.Letter(SheetPainter::A4(), c.paper, c.ink, &strokes);
            cv::Mat page = read.clone();
            const bool normal = c.paper > 240 && c.ink < 100;
            const bool darkened = on && !normal;
            EXPECT_EQ(preparer.Prepare(page, kDpi),
                      darkened ? CSheetPreparer::Outcome::Changed : CSheetPreparer::Outcome::AsRead);
            if (!darkened) {
                EXPECT_TRUE(SheetPainter::Identical(page, read));
                continue;
            }
            const OneBit bits = OneBit::Of(page, strokes);
            EXPECT_GE(bits.strokes, 0.9);
            EXPECT_LE(bits.paper, 0.01);
            EXPECT_GE(bits.whitePaper, 0.97) << "the paper lands above nine tenths";
        }
        // Pictures keep their levels: large areas of their own, or fine lines all over.
        SheetPainter gray(kDpi, false, 12);
        SheetPainter colour(kDpi, true, 12);
        const std::pair<const char*, cv::Mat> pictures[] = {{"a photo", gray.Photo()},
                                                            {"fine gray stripes", gray.FineStripes()},
                                                            {"fine colour stripes", colour.FineStripes()}};
        for (const auto& [name, picture] : pictures) {
            SCOPED_TRACE(std::string(name) + (on ? ", darken-faint-text on" : ", off"));
            cv::Mat page = picture.clone();
            EXPECT_EQ(preparer.Prepare(page, kDpi), CSheetPreparer::Outcome::AsRead);
            EXPECT_TRUE(SheetPainter::Identical(page, picture)) << "its levels are kept";
        }
    }
}

// Read as it is, a faint page loses its text in one bit: what the darkening is for.
TEST(LegibleSheets, AFaintPageAsReadLosesItsStrokesInOneBit)
{
    SheetPainter painter(kDpi, false, 13);
    cv::Mat strokes;
    const cv::Mat read = painter.Letter(SheetPainter::A4(), 240, 210, &strokes);
    EXPECT_LT(OneBit::Of(read, strokes).strokes, 0.01);
}

// A gray stack's sheets are judged and straightened on the scan thread and darkened and
// turned in their conversion: together the same page as every step in one go, and a faint
// crooked sheet, whose lines show only once darkened, still comes out straight.
TEST(SplitSheetSteps, TheScanThreadAndTheConversionTogetherMakeTheSamePage)
{
    struct Steps {
        bool darkenFaintText = true;
        bool deskew = true;
        bool turnUpright = true;
    };
    SheetPainter painter(kDpi, false, 14);
    const std::pair<const char*, cv::Mat> sheets[] = {
        {"upright text", painter.Letter(SheetPainter::A4(), 243, 35)},
        {"text upside down", SheetPainter::QuarterTurned(painter.Letter(SheetPainter::A4(), 243, 35), 2)},
        {"A5 landscape on its side",
         SheetPainter::QuarterTurned(painter.Letter(SheetPainter::A5Landscape(), 243, 35), 1)},
        {"faint text", painter.Letter(SheetPainter::A4(), 240, 205)},
        {"tinted paper", painter.Letter(SheetPainter::A4(), 180, 35)},
        {"a photo", painter.Photo()},
        {"crooked text", SheetPainter::Turned(painter.TextPageWithDiscs(), 3)},
        {"faint crooked text", SheetPainter::Turned(painter.Letter(SheetPainter::A4(), 240, 205), 3)},
    };
    const CSheetPreparer whole(true, true, true, true);
    const CSheetPreparer scanThread(true, true);
    const CSheetPreparer conversion = CSheetPreparer::ForConversion(Steps());
    for (const auto& [name, sheet] : sheets) {
        SCOPED_TRACE(name);
        cv::Mat once = sheet.clone();
        cv::Mat split = sheet.clone();
        ASSERT_NE(whole.Prepare(once, kDpi), CSheetPreparer::Outcome::Blank);
        ASSERT_NE(scanThread.Prepare(split, kDpi), CSheetPreparer::Outcome::Blank);
        conversion.Prepare(split, kDpi);
        const bool crooked = std::string(name).find("crooked") != std::string::npos;
        const std::optional<double> skew = CSkewEstimator::Measure(CPageMarks(split, kDpi));
        EXPECT_TRUE(skew || !crooked) << "the lines are measured";
        EXPECT_LT(std::abs(skew.value_or(0)), CDeskewer::kSmallestDegrees);
        if (!crooked) {
            EXPECT_TRUE(SheetPainter::Identical(split, once));
        }
    }
    // The next stack's conversion loads the orientation data again.
    CSheetPreparer::EndConversionOfStack();
    cv::Mat next = sheets[1].second.clone();
    EXPECT_EQ(CSheetPreparer::ForConversion(Steps()).Prepare(next, kDpi), CSheetPreparer::Outcome::Changed);
}
