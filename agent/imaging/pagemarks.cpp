#include "pagemarks.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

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

cv::Mat WithoutMargin(const cv::Mat& sheet, int dpi)
{
    const int margin = static_cast<int>(kMarginMm * dpi / kMmPerInch + 0.5);
    if (sheet.cols <= 2 * margin || sheet.rows <= 2 * margin)
        return cv::Mat();
    return sheet(cv::Rect(margin, margin, sheet.cols - 2 * margin, sheet.rows - 2 * margin));
}

cv::Mat DarkestChannel(const cv::Mat& sheet)
{
    if (sheet.channels() == 1)
        return sheet;
    std::vector<cv::Mat> channels;
    cv::split(sheet, channels);
    cv::Mat darkest;
    cv::min(channels[0], channels[1], darkest);
    cv::min(darkest, channels[2], darkest);
    return darkest;
}

int ReductionFor(int dpi)
{
    return std::max(1, (dpi + kAnalysisDpi / 2) / kAnalysisDpi);
}

cv::Mat Reduced(const cv::Mat& gray, int reduction)
{
    if (reduction == 1)
        return gray;
    // Whole blocks only: OpenCV averages them fast, any remainder makes it take the slow road.
    const cv::Size size(gray.cols / reduction, gray.rows / reduction);
    cv::Mat reduced;
    cv::resize(gray(cv::Rect(0, 0, size.width * reduction, size.height * reduction)), reduced, size, 0, 0,
               cv::INTER_AREA);
    return reduced;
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

} // namespace

CPageMarks::CPageMarks(const cv::Mat& sheet, int dpi)
{
    CV_Assert(sheet.depth() == CV_8U && dpi > 0);
    const cv::Mat inside = WithoutMargin(sheet, dpi);
    if (inside.empty())
        return;
    const int reduction = ReductionFor(dpi);
    m_pixelsPerMm = dpi / kMmPerInch / reduction;
    const cv::Mat gray = Reduced(DarkestChannel(inside), reduction);
    cv::Mat ink;
    cv::threshold(gray, ink, kInkShare * PaperLevel(gray), 255, cv::THRESH_BINARY_INV);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    m_boxes.reserve(static_cast<size_t>(count));
    for (int label = 1; label < count; ++label) {
        const int* s = stats.ptr<int>(label);
        m_boxes.emplace_back(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH], s[cv::CC_STAT_HEIGHT]);
    }
}
