#pragma once

#include <memory>
#include <opencv2/core.hpp>

class COrientationDetector;

// What happens to each sheet before it becomes a page, each step only when switched
// on: a blank sheet is left out, faint or tinted ink darkened, a crooked sheet
// straightened and a sheet fed the wrong way round turned upright. The sheet's marks
// are found once for the blank check and the straightening.
class CSheetPreparer
{
public:
    enum class Outcome {
        Blank,    // leave the sheet out
        AsRead,   // send it as it is
        Changed,  // send it, now darkened, straightened or turned
    };

    CSheetPreparer(bool skipBlankSheets, bool deskew, bool turnUpright = false, bool darkenFaintText = false);

    // The steps the settings ask for, for a stack from a feeder (or duplex feeder); a
    // flatbed page, which the user placed and saw in the preview, is saved exactly as
    // the scanner delivered it.
    static CSheetPreparer ForStack(bool feeder);

    // `sheet`: 8-bit gray, BGR or BGRA at `dpi` dots per inch; changed in place or
    // replaced by the changed sheet.
    Outcome Prepare(cv::Mat& sheet, int dpi) const;
    bool SkipsBlankSheets() const { return m_skipBlankSheets; }

private:
    bool m_skipBlankSheets;
    bool m_deskew;
    bool m_darkenFaintText;
    // Loaded once per stack, on the thread that prepares its sheets.
    std::shared_ptr<COrientationDetector> m_orientation;
};
