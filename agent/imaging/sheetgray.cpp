#include "sheetgray.h"

#include <vector>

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
