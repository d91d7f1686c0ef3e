#include "sheetpreparer.h"

#include <QSettings>
#include <optional>

#include "blankpagedetector.h"
#include "deskewer.h"
#include "fainttextdarkener.h"
#include "orientationdetector.h"
#include "pagemarks.h"
#include "zemkosettings.h"

CSheetPreparer::CSheetPreparer(bool skipBlankSheets, bool deskew, bool turnUpright, bool darkenFaintText)
    : m_skipBlankSheets(skipBlankSheets),
      m_deskew(deskew),
      m_darkenFaintText(darkenFaintText),
      m_orientation(turnUpright ? std::make_shared<COrientationDetector>() : nullptr)
{
}

CSheetPreparer CSheetPreparer::ForStack(bool feeder)
{
    const auto settings = OpenSettings();
    const auto on = [&settings](Setting setting) { return ReadSetting(*settings, setting).toBool(); };
    return CSheetPreparer(feeder && on(Setting::SkipBlankPages), feeder && on(Setting::Deskew),
                          feeder && on(Setting::RotateUpright), feeder && on(Setting::DarkenFaintText));
}

CSheetPreparer::Outcome CSheetPreparer::Prepare(cv::Mat& sheet, int dpi) const
{
    if (!m_skipBlankSheets && !m_deskew && !m_darkenFaintText && !m_orientation)
        return Outcome::AsRead;
    std::optional<CPageMarks> marks(std::in_place, sheet, dpi);
    if (m_skipBlankSheets && CBlankPageDetector::IsBlank(sheet, dpi, *marks))
        return Outcome::Blank;
    bool changed = false;
    // Darkened ink shows marks that were too faint before.
    if (m_darkenFaintText && CFaintTextDarkener::Darken(sheet, dpi)) {
        marks.emplace(sheet, dpi);
        changed = true;
    }
    if (m_deskew && CDeskewer::Straighten(sheet, *marks))
        changed = true;
    if (m_orientation && m_orientation->TurnUpright(sheet, dpi, *marks))
        changed = true;
    return changed ? Outcome::Changed : Outcome::AsRead;
}
