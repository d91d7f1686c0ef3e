#include "pagemarks.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "sheetgray.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kMarginMm = 5.0;
constexpr int kAnalysisDpi = 100;
// The share of the area that is at least as light as the paper: print seldom covers
// more than a tenth of a page, and the lightest tail is noise.
constexpr double kPaperQuantile = 0.9;
// Ink is this much darker than the paper; bleed-through (about a tenth) and paper
// grain stay far lighter.
constexpr double kInkShare = 0.7;
// Faint ink is judged against the paper within a millimetre: wider than any stroke of
// text, narrower than the blotches of paper grain. Faint text (gray 210 on 240) is an
// eighth darker than that paper; bleed-through of a tenth, and noise, stay lighter.
constexpr double kLocalPaperMm = 1.2;
constexpr double kFaintInkShare = 0.885;

cv::Mat WithoutMargin(const cv::Mat& sheet, int dpi)
{
    const int margin = static_cast<int>(kMarginMm * dpi / kMmPerInch + 0.5);
    if (sheet.cols <= 2 * margin || sheet.rows <= 2 * margin)
        return cv::Mat();
    return sheet(cv::Rect(margin, margin, sheet.cols - 2 * margin, sheet.rows - 2 * margin));
}

int ReductionFor(int dpi)
{
    return std::max(1, (dpi + kAnalysisDpi / 2) / kAnalysisDpi);
}

// Every fourth row tells the paper's level as well as all of them.
int PaperLevel(const cv::Mat& gray)
{
    constexpr int kRowStep = 4;
    int counts[256] = {};
    int total = 0;
    for (int row = 0; row < gray.rows; row += kRowStep, total += gray.cols) {
        const uchar* pixel = gray.ptr<uchar>(row);
        for (int col = 0; col < gray.cols; ++col)
            ++counts[pixel[col]];
    }
    const double darker = kPaperQuantile * total;
    double seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += counts[level];
        if (seen >= darker)
            return level;
    }
    return 255;
}

// Ink by the paper's level over the whole sheet.
cv::Mat StrongInk(const cv::Mat& gray)
{
    cv::Mat ink;
    cv::threshold(gray, ink, kInkShare * PaperLevel(gray), 255, cv::THRESH_BINARY_INV);
    return ink;
}

// Ink by the paper around it: a closing takes the strokes out and leaves the paper.
cv::Mat FaintInk(const cv::Mat& gray, double pixelsPerMm)
{
    const int side = std::max(3, static_cast<int>(kLocalPaperMm * pixelsPerMm) | 1);
    cv::Mat paper;
    cv::morphologyEx(gray, paper, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)));
    cv::Mat paperShare;
    paper.convertTo(paperShare, CV_16U, kFaintInkShare * 256);
    cv::Mat scaledGray;
    gray.convertTo(scaledGray, CV_16U, 256);
    return scaledGray < paperShare;
}

} // namespace

CPageMarks::CPageMarks(const cv::Mat& sheet, int dpi, Contrast contrast)
{
    CV_Assert(sheet.depth() == CV_8U && dpi > 0);
    const cv::Mat inside = WithoutMargin(sheet, dpi);
    if (inside.empty())
        return;
    const int reduction = ReductionFor(dpi);
    m_pixelsPerMm = dpi / kMmPerInch / reduction;
    const cv::Mat gray = SheetGray::ReducedDarkestChannel(inside, reduction);
    const cv::Mat ink = contrast == Contrast::Strong ? StrongInk(gray) : FaintInk(gray, m_pixelsPerMm);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    m_boxes.reserve(static_cast<size_t>(count));
    for (int label = 1; label < count; ++label) {
        const int* s = stats.ptr<int>(label);
        m_boxes.emplace_back(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH], s[cv::CC_STAT_HEIGHT]);
    }
}
