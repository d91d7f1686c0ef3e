#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "onebit.h"
#include "sheetpainter.h"
#include "sheetpreparer.h"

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
        SCOPED_TRACE(on ? "a photo, darken-faint-text on" : "a photo, off");
        SheetPainter painter(kDpi, false, 12);
        const cv::Mat photo = painter.Photo();
        cv::Mat page = photo.clone();
        EXPECT_EQ(preparer.Prepare(page, kDpi), CSheetPreparer::Outcome::AsRead);
        EXPECT_TRUE(SheetPainter::Identical(page, photo)) << "its gray levels are kept";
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
