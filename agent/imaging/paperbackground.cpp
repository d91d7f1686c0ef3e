#include "paperbackground.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "sheetgray.h"

namespace {

constexpr int kEstimateDpi = 50;
// Wider than the strokes of any text up to headings, narrower than a picture.
constexpr double kClosingMm = 4.0;
constexpr double kMmPerInch = 25.4;

int Median(const cv::Mat& levels)
{
    cv::Mat sorted = levels.reshape(1, 1).clone();
    const int middle = sorted.cols / 2;
    std::nth_element(sorted.ptr<float>(), sorted.ptr<float>() + middle, sorted.ptr<float>() + sorted.cols);
    return static_cast<int>(std::lround(sorted.at<float>(middle)));
}

} // namespace

CPaperBackground::CPaperBackground(const cv::Mat& sheet, int dpi)
    : m_reduction(std::max(1, (dpi + kEstimateDpi / 2) / kEstimateDpi)), m_columns(sheet.cols)
{
    CV_Assert(sheet.depth() == CV_8U && dpi > 0 && !sheet.empty());
    const cv::Size size(std::max(1, sheet.cols / m_reduction), std::max(1, sheet.rows / m_reduction));
    cv::Mat small;
    cv::resize(sheet, small, size, 0, 0, cv::INTER_AREA);
    const int side = std::max(3, static_cast<int>(kClosingMm * dpi / kMmPerInch / m_reduction) | 1);
    cv::Mat closed;
    cv::morphologyEx(SheetGray::DarkestChannel(small), closed, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)));
    closed.convertTo(m_paper, CV_32F);
    cv::GaussianBlur(m_paper, m_paper, cv::Size(0, 0), side / 2.0);
    cv::max(m_paper, 1.0, m_paper);
    m_level = Median(m_paper);
}

double CPaperBackground::ShareDarkerThan(double share) const
{
    const cv::Mat darker = m_paper < share * m_level;
    return static_cast<double>(cv::countNonZero(darker)) / static_cast<double>(m_paper.total());
}

// Bilinear between the estimate's samples, which sit at the centres of their blocks.
void CPaperBackground::Row(int row, std::vector<uchar>& levels) const
{
    const float y = std::clamp((static_cast<float>(row) + 0.5f) / static_cast<float>(m_reduction) - 0.5f, 0.0f,
                               static_cast<float>(m_paper.rows - 1));
    const int above = static_cast<int>(y);
    const int below = std::min(above + 1, m_paper.rows - 1);
    const float down = y - static_cast<float>(above);
    const float* a = m_paper.ptr<float>(above);
    const float* b = m_paper.ptr<float>(below);
    levels.resize(static_cast<size_t>(m_columns));
    const float last = static_cast<float>(m_paper.cols - 1);
    for (int column = 0; column < m_columns; ++column) {
        const float x = std::clamp((static_cast<float>(column) + 0.5f) / static_cast<float>(m_reduction) - 0.5f,
                                   0.0f, last);
        const int left = static_cast<int>(x);
        const int right = std::min(left + 1, m_paper.cols - 1);
        const float across = x - static_cast<float>(left);
        const float top = a[left] + (a[right] - a[left]) * across;
        const float bottom = b[left] + (b[right] - b[left]) * across;
        levels[static_cast<size_t>(column)] =
            static_cast<uchar>(std::clamp(top + (bottom - top) * down + 0.5f, 1.0f, 255.0f));
    }
}
