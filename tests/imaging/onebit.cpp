#include "onebit.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

OneBit OneBit::Of(const cv::Mat& page, const cv::Mat& strokes)
{
    const cv::Rect common(0, 0, std::min(page.cols, strokes.cols), std::min(page.rows, strokes.rows));
    cv::Mat gray = page(common);
    if (page.channels() > 1)
        cv::cvtColor(page(common), gray, cv::COLOR_BGR2GRAY);
    const cv::Mat glyphs = strokes(common);
    // The rim of a stroke is neither stroke nor paper.
    cv::Mat nearStrokes;
    cv::dilate(glyphs, nearStrokes, cv::Mat(), cv::Point(-1, -1), 2);
    const cv::Mat paper = ~nearStrokes;
    const cv::Mat black = gray < 128;
    const cv::Mat white = gray > 0.9 * 255;
    const double paperPixels = cv::countNonZero(paper);
    return {cv::countNonZero(black & glyphs) / static_cast<double>(cv::countNonZero(glyphs)),
            cv::countNonZero(black & paper) / paperPixels, cv::countNonZero(white & paper) / paperPixels};
}
