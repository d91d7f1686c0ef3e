#pragma once

#include <opencv2/core.hpp>

class CPageMarks;

// Tells a blank sheet: one whose marks are all no larger than scanner noise, however
// faint the ink it looks for. Paper grain, dust specks and bleed-through from the
// other side are blank; a short line of small text, a signature, a stamp, and text as
// faint as gray 210 on 240 paper are not.
class CBlankPageDetector
{
public:
    // `strongMarks`: the sheet's own marks of strong contrast; faint ones are looked
    // for only when these show nothing.
    static bool IsBlank(const cv::Mat& sheet, int dpi, const CPageMarks& strongMarks);
    // `sheet`: 8-bit gray, BGR or BGRA at `dpi` dots per inch.
    static bool IsBlank(const cv::Mat& sheet, int dpi);
};
