#pragma once

#include <opencv2/core.hpp>

// What a feeder or duplex stack does with each sheet before it becomes a page: a
// blank sheet is left out and a crooked one straightened, each only when switched on.
// The sheet's marks are found once for both.
class CSheetPreparer
{
public:
    enum class Outcome {
        Blank,         // leave the sheet out
        AsRead,        // send it as it is
        Straightened,  // send it, now turned straight
    };

    CSheetPreparer(bool skipBlankSheets, bool deskew) : m_skipBlankSheets(skipBlankSheets), m_deskew(deskew) {}

    // `sheet`: 8-bit gray, BGR or BGRA at `dpi` dots per inch; turned in place.
    Outcome Prepare(cv::Mat& sheet, int dpi) const;
    bool SkipsBlankSheets() const { return m_skipBlankSheets; }

private:
    bool m_skipBlankSheets;
    bool m_deskew;
};
