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
    : m_reduction(std::max(1, (dpi + kEstimateDpi / 2) / kEstimateDpi))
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
    m_columns.reserve(static_cast<size_t>(sheet.cols));
    for (int column = 0; column < sheet.cols; ++column)
        m_columns.push_back(Place(column, m_paper.cols));
}

double CPaperBackground::ShareDarkerThan(double share) const
{
    const cv::Mat darker = m_paper < share * m_level;
    return static_cast<double>(cv::countNonZero(darker)) / static_cast<double>(m_paper.total());
}

// The estimate's samples sit at the centres of their blocks.
CPaperBackground::Between CPaperBackground::Place(int coordinate, int samples) const
{
    const float at = std::clamp((static_cast<float>(coordinate) + 0.5f) / static_cast<float>(m_reduction) - 0.5f,
                                0.0f, static_cast<float>(samples - 1));
    const int before = static_cast<int>(at);
    return {before, std::min(before + 1, samples - 1), at - static_cast<float>(before)};
}

// Bilinear between the samples: the two sample rows around `row` first, then across.
void CPaperBackground::Row(int row, std::vector<uchar>& levels) const
{
    const Between down = Place(row, m_paper.rows);
    const float* a = m_paper.ptr<float>(down.before);
    const float* b = m_paper.ptr<float>(down.after);
    std::vector<float> between(static_cast<size_t>(m_paper.cols));
    for (int sample = 0; sample < m_paper.cols; ++sample)
        between[static_cast<size_t>(sample)] = a[sample] + (b[sample] - a[sample]) * down.weight;
    levels.resize(m_columns.size());
    for (size_t column = 0; column < m_columns.size(); ++column) {
        const Between& across = m_columns[column];
        const float left = between[static_cast<size_t>(across.before)];
        const float right = between[static_cast<size_t>(across.after)];
        levels[column] = static_cast<uchar>(std::clamp(left + (right - left) * across.weight + 0.5f, 1.0f, 255.0f));
    }
}
