#pragma once

#include <opencv2/core.hpp>

class CPageMarks;

// Tells a blank sheet: one whose marks are all no larger than scanner noise. Paper
// grain, dust specks and bleed-through from the other side are blank; a short line
// of small text, a signature or a stamp is not.
class CBlankPageDetector
{
public:
    static bool IsBlank(const CPageMarks& marks);
    // `sheet`: 8-bit gray, BGR or BGRA at `dpi` dots per inch.
    static bool IsBlank(const cv::Mat& sheet, int dpi);
};
