#pragma once

#include <memory>
#include <opencv2/core.hpp>

class COrientationDetector;
class CPageMarks;

// What happens to each sheet before it becomes a page, each step only when switched
// on: a blank sheet is left out, faint or tinted ink darkened, a crooked sheet
// straightened and a sheet fed the wrong way round turned upright. The sheet's marks
// are found once for the blank check and the straightening.
//
// A stack sent as a gray fax splits the steps: the scan thread judges and straightens
// each sheet (a blank one is never announced nor saved), the page's conversion darkens
// and turns it while the next sheet is scanned.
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
    // the scanner delivered it. `converted`: the pages are converted after saving, which
    // darkens and turns them; this preparer only tells it to (LeavesDarkening,
    // LeavesTurning).
    static CSheetPreparer ForStack(bool feeder, bool converted = false);

    // The conversion's part of a stack's steps, for a page whose sheet was judged and
    // straightened when scanned: `steps` names them (darkenFaintText, deskew,
    // turnUpright); a page darkened is straightened again, its lines now visible. The
    // orientation data is loaded once per stack on the converting thread, at its first
    // page to turn, and let go by EndConversionOfStack on that thread.
    template <class Steps>
    static CSheetPreparer ForConversion(const Steps& steps)
    {
        return ForConversion(steps.darkenFaintText, steps.deskew, steps.turnUpright);
    }
    static void EndConversionOfStack();

    // `sheet`: 8-bit gray, BGR or BGRA at `dpi` dots per inch; changed in place or
    // replaced by the changed sheet.
    Outcome Prepare(cv::Mat& sheet, int dpi) const;
    bool SkipsBlankSheets() const { return m_skipBlankSheets; }
    bool Deskews() const { return m_deskew == Straighten::Always; }
    bool LeavesDarkening() const { return m_leavesDarkening; }
    bool LeavesTurning() const { return m_leavesTurning; }

private:
    enum class Straighten { Never, Always, Darkened };

    static CSheetPreparer ForConversion(bool darkenFaintText, bool deskew, bool turnUpright);
    bool ChangesNothing() const;
    bool ChangeKept(cv::Mat& sheet, int dpi, CPageMarks& marks) const;

    bool m_skipBlankSheets;
    Straighten m_deskew;
    bool m_darkenFaintText;
    bool m_leavesDarkening = false;
    bool m_leavesTurning = false;
    // Loaded once per stack, on the thread that prepares its sheets.
    std::shared_ptr<COrientationDetector> m_orientation;
};
