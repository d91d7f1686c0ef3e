#include "blankpagedetector.h"

#include <algorithm>

#include "pagemarks.h"

namespace {

// Dust specks stay under half a millimetre; the x-height of 9 pt text is 1.6 mm.
constexpr double kLargestNoiseMm = 1.0;

} // namespace

bool CBlankPageDetector::IsBlank(const CPageMarks& marks)
{
    const double largestNoise = kLargestNoiseMm * marks.PixelsPerMm();
    return std::none_of(marks.Boxes().begin(), marks.Boxes().end(), [largestNoise](const cv::Rect& box) {
        return std::max(box.width, box.height) > largestNoise;
    });
}

bool CBlankPageDetector::IsBlank(const cv::Mat& sheet, int dpi)
{
    return IsBlank(CPageMarks(sheet, dpi));
}
