#include "fainttextdarkener.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "blankpagedetector.h"
#include "paperbackground.h"
#include "sheetgray.h"

namespace {

// Paper at least this light and ink at least this dark print well in one bit already.
constexpr double kWhitePaper = 0.9 * 255;
constexpr double kDarkInk = 0.4 * 255;
// Large areas clearly darker than the paper make a picture, whose levels are kept.
constexpr double kPictureLevel = 0.8;
constexpr double kPictureShare = 0.02;
// Ink: at least this much darker than the paper around it, once the paper is white.
constexpr int kInkBelow = 245;
// The ink's own level is where its darkest fifth begins; the paper's lowest level leaves
// out its darkest few hundredths (noise).
constexpr double kInkCoreQuantile = 0.2;
constexpr double kPaperLowQuantile = 0.03;
constexpr int kSampleRowStep = 4;

using Histogram = std::array<double, 256>;

// Levels against the local paper (255 for paper), sampled in the sheet's darkest channel.
Histogram PaperRelativeLevels(const cv::Mat& sheet, const CPaperBackground& paper)
{
    Histogram counts{};
    const cv::Mat gray = SheetGray::DarkestChannel(sheet);
    std::vector<uchar> levels;
    for (int row = 0; row < gray.rows; row += kSampleRowStep) {
        paper.Row(row, levels);
        const uchar* pixel = gray.ptr<uchar>(row);
        for (int column = 0; column < gray.cols; ++column)
            ++counts[std::min(255, pixel[column] * 255 / levels[static_cast<size_t>(column)])];
    }
    return counts;
}

// The level below which `share` of the counts from `from` up lie.
int Quantile(const Histogram& counts, int from, double share)
{
    double total = 0;
    for (int level = from; level < 256; ++level)
        total += counts[static_cast<size_t>(level)];
    double seen = 0;
    for (int level = from; level < 256; ++level) {
        seen += counts[static_cast<size_t>(level)];
        if (seen >= share * total)
            return level;
    }
    return 255;
}

// The ink's level against white paper, or -1 without ink.
int InkCore(const Histogram& counts)
{
    double ink = 0;
    for (int level = 0; level < kInkBelow; ++level)
        ink += counts[static_cast<size_t>(level)];
    if (ink == 0)
        return -1;
    double seen = 0;
    for (int level = 0; level < kInkBelow; ++level) {
        seen += counts[static_cast<size_t>(level)];
        if (seen >= kInkCoreQuantile * ink)
            return level;
    }
    return kInkBelow;
}

struct Stretch {
    int inkCore;   // < 0: the paper divided out only
    int paperLow;  // the paper's lowest level after the division
};

// Output for a pixel `value` on paper of local level `paper`: divided by the paper, then
// the span from the ink's core to the paper's lowest level stretched, so that the paper
// with its noise turns white and a pixel covered by less than half a stroke already
// prints black.
uchar Normalised(int value, int paper, Stretch stretch)
{
    const double relative = std::min(255.0, 255.0 * value / paper);
    if (stretch.inkCore < 0)
        return static_cast<uchar>(std::lround(relative));
    const double span = 255.0 - stretch.inkCore;
    const double black = stretch.inkCore + 0.25 * span;
    const double white = std::max(black + 0.5 * span, std::min<double>(stretch.paperLow, 255.0 - 0.05 * span));
    return static_cast<uchar>(std::lround(std::clamp(255.0 * (relative - black) / (white - black), 0.0, 255.0)));
}

void Apply(cv::Mat& sheet, const CPaperBackground& paper, Stretch stretch)
{
    // One table for every paper level and pixel value: 64 KiB, each pixel a lookup.
    std::vector<uchar> table(256 * 256);
    for (int level = 1; level < 256; ++level)
        for (int value = 0; value < 256; ++value)
            table[static_cast<size_t>(level * 256 + value)] = Normalised(value, level, stretch);
    const int channels = sheet.channels();
    std::vector<uchar> levels;
    for (int row = 0; row < sheet.rows; ++row) {
        paper.Row(row, levels);
        uchar* pixel = sheet.ptr<uchar>(row);
        for (int column = 0; column < sheet.cols; ++column) {
            const uchar* column_table = &table[static_cast<size_t>(levels[static_cast<size_t>(column)]) * 256];
            for (int channel = 0; channel < std::min(channels, 3); ++channel, ++pixel)
                *pixel = column_table[*pixel];
            pixel += channels - std::min(channels, 3);
        }
    }
}

} // namespace

bool CFaintTextDarkener::Darken(cv::Mat& sheet, int dpi)
{
    const CPaperBackground paper(sheet, dpi);
    if (paper.ShareDarkerThan(kPictureLevel) > kPictureShare)
        return false;
    const Histogram levels = PaperRelativeLevels(sheet, paper);
    // Ink too faint to be content (bleed-through, grain) is not stretched into view.
    const int inkCore = CBlankPageDetector::IsBlank(sheet, dpi) ? -1 : InkCore(levels);
    const bool whitePaper = paper.Level() >= kWhitePaper;
    if (whitePaper && (inkCore < 0 || inkCore * paper.Level() / 255.0 <= kDarkInk))
        return false;
    Apply(sheet, paper, {inkCore, Quantile(levels, (std::max(inkCore, 0) + 255) / 2, kPaperLowQuantile)});
    return true;
}
