#pragma once

#include <opencv2/core.hpp>

class CPageMarks;

// Straightens a sheet whose text lines lie crooked: turned about its centre, corners
// filled white, the size kept. Sheets without text lines, and skews too small to see
// or too large to be a crooked feed, stay as they are.
class CDeskewer
{
public:
    // True when `sheet` was turned; `marks` are the sheet's own.
    static bool Straighten(cv::Mat& sheet, const CPageMarks& marks);
    // `sheet`: 8-bit gray, BGR or BGRA at `dpi` dots per inch.
    static bool Straighten(cv::Mat& sheet, int dpi);

    static constexpr double kSmallestDegrees = 0.3;
    static constexpr double kLargestDegrees = 10.0;
};
