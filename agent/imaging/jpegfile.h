#pragma once

#include <opencv2/core.hpp>

// Writes an 8-bit gray or BGR page as JPEG straight into an open file, a few rows at a
// time, so that the encoded page is never held in memory beside the page itself.
class CJpegFile
{
public:
    static constexpr int kQuality = 95;

    // Takes `fd` over and closes it; false when the page could not be written.
    static bool Write(const cv::Mat& page, int fd);
};
