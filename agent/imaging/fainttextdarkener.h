#pragma once

#include <opencv2/core.hpp>

// Makes faint ink and tinted paper legible in one bit per pixel, as fax receivers print:
// the paper's local level is divided out, then the ink is stretched so that strokes
// fall well below half and the paper lands above nine tenths. A sheet that is already
// dark ink on white paper, and a photo-like sheet (large areas of other levels than
// the paper), stay exactly as read.
class CFaintTextDarkener
{
public:
    // True when `sheet` (8-bit gray, BGR or BGRA at `dpi`) was changed, in place.
    static bool Darken(cv::Mat& sheet, int dpi);
};
