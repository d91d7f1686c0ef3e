#include "blankpagedetector.h"

#include <algorithm>

#include "pagemarks.h"

namespace {

// Dust specks stay under half a millimetre; the x-height of 9 pt text is 1.6 mm.
constexpr double kLargestNoiseMm = 1.0;
// Faint marks take in the light rim of a dark speck too: a pixel on each side.
constexpr int kFaintRimPx = 2;

bool OnlyNoise(const CPageMarks& marks, int rim = 0)
{
    const double largestNoise = kLargestNoiseMm * marks.PixelsPerMm() + rim;
    return std::none_of(marks.Boxes().begin(), marks.Boxes().end(), [largestNoise](const cv::Rect& box) {
        return std::max(box.width, box.height) > largestNoise;
    });
}

} // namespace

bool CBlankPageDetector::IsBlank(const cv::Mat& sheet, int dpi, const CPageMarks& strongMarks)
{
    return OnlyNoise(strongMarks) && OnlyNoise(CPageMarks(sheet, dpi, CPageMarks::Contrast::Faint), kFaintRimPx);
}

bool CBlankPageDetector::IsBlank(const cv::Mat& sheet, int dpi)
{
    return IsBlank(sheet, dpi, CPageMarks(sheet, dpi));
}
