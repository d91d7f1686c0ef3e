#include "sheetgray.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

// Rows of blocks reduced at a time: a strip of a 600 dpi A4 sheet is a few hundred KB.
constexpr int kStripBlocks = 32;

} // namespace

cv::Mat SheetGray::DarkestChannel(const cv::Mat& sheet)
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

cv::Mat SheetGray::ReducedDarkestChannel(const cv::Mat& sheet, int reduction)
{
    if (reduction == 1)
        return DarkestChannel(sheet);
    // OpenCV averages whole blocks fast; any remainder makes it take the slow road.
    const cv::Size size(sheet.cols / reduction, sheet.rows / reduction);
    cv::Mat reduced(size, CV_8UC1);
    const int width = size.width * reduction;
    for (int block = 0; block < size.height; block += kStripBlocks) {
        const int blocks = std::min(kStripBlocks, size.height - block);
        const cv::Mat strip = DarkestChannel(sheet(cv::Rect(0, block * reduction, width, blocks * reduction)));
        cv::Mat target = reduced.rowRange(block, block + blocks);
        // The target has the strip's reduced size already: written in place.
        cv::resize(strip, target, target.size(), 0, 0, cv::INTER_AREA);
    }
    return reduced;
}
