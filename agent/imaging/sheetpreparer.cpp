#include "sheetpreparer.h"

#include "blankpagedetector.h"
#include "deskewer.h"
#include "pagemarks.h"

CSheetPreparer::Outcome CSheetPreparer::Prepare(cv::Mat& sheet, int dpi) const
{
    if (!m_skipBlankSheets && !m_deskew)
        return Outcome::AsRead;
    const CPageMarks marks(sheet, dpi);
    if (m_skipBlankSheets && CBlankPageDetector::IsBlank(marks))
        return Outcome::Blank;
    if (m_deskew && CDeskewer::Straighten(sheet, marks))
        return Outcome::Straightened;
    return Outcome::AsRead;
}
