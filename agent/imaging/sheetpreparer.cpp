#include "sheetpreparer.h"

#include <QSettings>

#include "blankpagedetector.h"
#include "deskewer.h"
#include "fainttextdarkener.h"
#include "orientationdetector.h"
#include "pagemarks.h"
#include "zemkosettings.h"

namespace {

// The converting thread keeps its detector, and so its worker, from page to page of a
// stack: Tesseract's data takes about 50 ms to load (and some 35 MB to hold, in the worker).
std::shared_ptr<COrientationDetector>& ThreadDetector()
{
    thread_local std::shared_ptr<COrientationDetector> detector;
    return detector;
}

} // namespace

CSheetPreparer::CSheetPreparer(bool skipBlankSheets, bool deskew, bool turnUpright, bool darkenFaintText)
    : m_skipBlankSheets(skipBlankSheets),
      m_deskew(deskew ? Straighten::Always : Straighten::Never),
      m_darkenFaintText(darkenFaintText),
      m_orientation(turnUpright ? std::make_shared<COrientationDetector>() : nullptr)
{
}

CSheetPreparer CSheetPreparer::ForStack(bool feeder, bool converted)
{
    const auto settings = OpenSettings();
    const auto on = [&settings, feeder](Setting setting) { return feeder && ReadSetting(*settings, setting).toBool(); };
    if (!converted)
        return CSheetPreparer(on(Setting::SkipBlankPages), on(Setting::Deskew), on(Setting::RotateUpright),
                              on(Setting::DarkenFaintText));
    CSheetPreparer scanPart(on(Setting::SkipBlankPages), on(Setting::Deskew));
    scanPart.m_leavesDarkening = on(Setting::DarkenFaintText);
    scanPart.m_leavesTurning = on(Setting::RotateUpright);
    return scanPart;
}

CSheetPreparer CSheetPreparer::ForConversion(bool darkenFaintText, bool deskew, bool turnUpright)
{
    CSheetPreparer conversion(false, false, false, darkenFaintText);
    if (darkenFaintText && deskew)
        conversion.m_deskew = Straighten::Darkened;
    std::shared_ptr<COrientationDetector>& detector = ThreadDetector();
    if (turnUpright && !detector)
        detector = std::make_shared<COrientationDetector>();
    if (turnUpright)
        conversion.m_orientation = detector;
    return conversion;
}

void CSheetPreparer::EndConversionOfStack()
{
    ThreadDetector().reset();
}

bool CSheetPreparer::ChangesNothing() const
{
    return !m_skipBlankSheets && m_deskew == Straighten::Never && !m_darkenFaintText && !m_orientation;
}

CSheetPreparer::Outcome CSheetPreparer::Prepare(cv::Mat& sheet, int dpi) const
{
    if (ChangesNothing())
        return Outcome::AsRead;
    CPageMarks marks(sheet, dpi);
    if (m_skipBlankSheets && CBlankPageDetector::IsBlank(sheet, dpi, marks))
        return Outcome::Blank;
    return ChangeKept(sheet, dpi, marks) ? Outcome::Changed : Outcome::AsRead;
}

bool CSheetPreparer::ChangeKept(cv::Mat& sheet, int dpi, CPageMarks& marks) const
{
    bool changed = false;
    bool darkened = false;
    // Darkened ink shows marks that were too faint before.
    if (m_darkenFaintText && CFaintTextDarkener::Darken(sheet, dpi)) {
        marks = CPageMarks(sheet, dpi);
        changed = darkened = true;
    }
    const bool straighten = m_deskew == Straighten::Always || (m_deskew == Straighten::Darkened && darkened);
    if (straighten && CDeskewer::Straighten(sheet, marks))
        changed = true;
    if (m_orientation && m_orientation->TurnUpright(sheet, dpi, marks))
        changed = true;
    return changed;
}
