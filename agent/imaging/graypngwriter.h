#pragma once

#include <opencv2/core.hpp>
#include <string>

// Writes an 8-bit one-channel image as the fax service's gray PNG: not interlaced,
// zlib level 9 with run-length strategy, and a pHYs chunk (unit unknown) ahead of
// the image data.
class CGrayPngWriter
{
public:
    // False when the file could not be written whole; a partly written regular file
    // is removed so that it is never uploaded.
    static bool Write(const cv::Mat& gray, const std::string& path, int density);
};
