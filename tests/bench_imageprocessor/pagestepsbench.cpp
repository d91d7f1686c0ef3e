#include "pagestepsbench.h"

#include <cstdio>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "benchtable.h"
#include "onebit.h"
#include "sheetpainter.h"
#include "sheetpreparer.h"

namespace {

constexpr int kDpi = 200;

struct Fed {
    cv::Mat upright;
    int quarters;  // clockwise, as fed
    bool text;
};

// Clockwise quarter turns `tesseract --psm 0` asks for ("Rotate: 90"), -1 when it gives none.
int TesseractRotate(const std::string& page)
{
    const std::string command = "tesseract '" + page + "' - --psm 0 --dpi " + std::to_string(kDpi) + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    char line[256];
    int rotate = -1;
    while (output && fgets(line, sizeof(line), output.get()))
        sscanf(line, "Rotate: %d", &rotate);
    return rotate < 0 ? -1 : rotate / 90;
}

std::string Fraction(int right, int total)
{
    return std::to_string(right) + "/" + std::to_string(total);
}

void MeasureSet(const std::string& task, const std::vector<Fed>& sheets, const std::string& folder)
{
    const CSheetPreparer preparer(false, false, true, false);
    Timing ours, peer;
    int oursRight = 0, peerRight = 0;
    for (size_t n = 0; n < sheets.size(); ++n) {
        const Fed& sheet = sheets[n];
        const cv::Mat fed = SheetPainter::QuarterTurned(sheet.upright, sheet.quarters);
        const std::string file = folder + "/upright" + std::to_string(n) + ".png";
        cv::imwrite(file, fed);
        cv::Mat page = fed.clone();
        ours.Add([&] { preparer.Prepare(page, kDpi); });
        oursRight += SheetPainter::Identical(page, sheet.text ? sheet.upright : fed);
        int rotate = -1;
        peer.Add([&] { rotate = TesseractRotate(file); });
        const int wanted = sheet.text ? (4 - sheet.quarters) % 4 : 0;
        peerRight += rotate == wanted || (!sheet.text && rotate < 0);
        std::remove(file.c_str());
    }
    const int total = static_cast<int>(sheets.size());
    PrintRow(task, ours, "tesseract --psm 0 (command line)", peer,
             "right " + Fraction(oursRight, total) + ", " + Fraction(peerRight, total));
}

// The peer: a Gaussian-weighted local mean over 4 mm, ink 8 levels below it.
cv::Mat AdaptiveThreshold(const cv::Mat& gray)
{
    cv::Mat out;
    cv::adaptiveThreshold(gray, out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 31, 8);
    return out;
}

struct Letter {
    int paper;
    int ink;
};

void MeasureLetters(const std::string& task, const std::vector<Letter>& letters, int runs)
{
    const CSheetPreparer preparer(false, false, false, true);
    Timing ours, peer;
    OneBit oursWorst{1, 0, 1}, peerWorst{1, 0, 1};
    for (int run = 0; run < runs; ++run) {
        const Letter& letter = letters[static_cast<size_t>(run) % letters.size()];
        SheetPainter painter(kDpi, false, static_cast<uint64_t>(run + 1));
        cv::Mat strokes;
        const cv::Mat read = painter.Letter(SheetPainter::A4(), letter.paper, letter.ink, &strokes);
        cv::Mat page = read.clone();
        ours.Add([&] { preparer.Prepare(page, kDpi); });
        cv::Mat binary;
        peer.Add([&] { binary = AdaptiveThreshold(read); });
        for (const auto& [result, worst] : {std::pair{OneBit::Of(page, strokes), &oursWorst},
                                            std::pair{OneBit::Of(binary, strokes), &peerWorst}}) {
            worst->strokes = std::min(worst->strokes, result.strokes);
            worst->paper = std::max(worst->paper, result.paper);
        }
    }
    char result[64];
    snprintf(result, sizeof(result), "ink/paper %.1f/%.2f, %.1f/%.2f %%", 100 * oursWorst.strokes,
             100 * oursWorst.paper, 100 * peerWorst.strokes, 100 * peerWorst.paper);
    PrintRow(task, ours, "OpenCV adaptiveThreshold 31 px, C 8", peer, result);
}

// Pixels whose one-bit value differs from the page as read, thresholded at 50 %.
double ChangedInOneBit(const cv::Mat& read, const cv::Mat& page)
{
    const cv::Mat before = read < 128;
    const cv::Mat after = page < 128;
    return 100.0 * cv::countNonZero(before != after) / static_cast<double>(read.total());
}

void MeasureBlackOnWhite(int runs)
{
    const CSheetPreparer preparer(false, false, false, true);
    Timing ours, peer;
    double oursChanged = 0, peerChanged = 0;
    for (int run = 0; run < runs; ++run) {
        SheetPainter painter(kDpi, false, static_cast<uint64_t>(run + 1));
        const cv::Mat read = painter.Letter(SheetPainter::A4(), 243, 35);
        cv::Mat page = read.clone();
        ours.Add([&] { preparer.Prepare(page, kDpi); });
        cv::Mat binary;
        peer.Add([&] { binary = AdaptiveThreshold(read); });
        oursChanged = std::max(oursChanged, ChangedInOneBit(read, page));
        peerChanged = std::max(peerChanged, ChangedInOneBit(read, binary));
    }
    char result[64];
    snprintf(result, sizeof(result), "changed %.2f, %.2f %% of pixels", oursChanged, peerChanged);
    PrintRow("darken: black on white 35/243, 200 dpi A4", ours, "OpenCV adaptiveThreshold 31 px, C 8", peer, result);
}

} // namespace

void PageStepsBench::MeasureUpright(int seeds, const std::string& folder)
{
    std::vector<Fed> text, other;
    for (int seed = 1; seed <= seeds; ++seed) {
        for (int quarters = 0; quarters < 4; ++quarters) {
            SheetPainter painter(kDpi, false, static_cast<uint64_t>(seed * 4 + quarters));
            const cv::Size2d size = quarters % 2 ? SheetPainter::A5Landscape() : SheetPainter::A4();
            text.push_back({painter.Letter(size, 243, 35), quarters, true});
        }
        SheetPainter painter(kDpi, false, static_cast<uint64_t>(seed));
        other.push_back({painter.Photo(), seed % 4, false});
        other.push_back({painter.StrewnLetters(), seed % 4, false});
        other.push_back({painter.Signature(), seed % 4, false});
    }
    MeasureSet("upright: letters turned 0/90/180/270, 200 dpi", text, folder);
    MeasureSet("upright: photo, strewn letters, signature", other, folder);
}

void PageStepsBench::MeasureDarkening(int runs)
{
    MeasureLetters("darken: faint text 190-210 on 240, 200 dpi A4", {{240, 190}, {240, 200}, {240, 210}}, runs);
    MeasureLetters("darken: tinted paper 170-200, ink 35", {{170, 35}, {185, 35}, {200, 35}}, runs);
    MeasureBlackOnWhite(runs);
}

void PageStepsBench::MeasureBothSteps(int runs, const std::string& folder)
{
    const CSheetPreparer both(false, false, true, true);
    for (const auto& [task, letter] :
         {std::pair{"both steps: black-on-white letter, 200 dpi A4", Letter{243, 35}},
          std::pair{"both steps: faint letter upside down, A4", Letter{240, 205}}}) {
        Timing ours, peer;
        for (int run = 0; run < runs; ++run) {
            SheetPainter painter(kDpi, false, static_cast<uint64_t>(run + 1));
            const cv::Mat upright = painter.Letter(SheetPainter::A4(), letter.paper, letter.ink);
            const cv::Mat read = SheetPainter::QuarterTurned(upright, 2);
            cv::Mat page = read.clone();
            ours.Add([&] { both.Prepare(page, kDpi); });
            const std::string file = folder + "/both.png";
            cv::imwrite(file, read);
            peer.Add([&] {
                TesseractRotate(file);
                AdaptiveThreshold(read);
            });
            std::remove(file.c_str());
        }
        PrintRow(task, ours, "tesseract --psm 0 + adaptiveThreshold", peer);
    }
}
