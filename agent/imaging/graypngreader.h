#pragma once

#include <opencv2/core.hpp>
#include <vector>

// Decodes a scanned page into one 8-bit gray channel and nothing larger: a gray PNG is
// read as it is, a colour PNG turned gray row by row as libpng delivers it (BT.601, as
// OpenCV computes it), so no colour copy of the page ever exists. Other formats
// (JPEG) and interlaced PNGs go through OpenCV's decoder.
class CGrayPngReader
{
public:
    // An empty image when the bytes hold no image; OpenCV's exceptions pass through.
    static cv::Mat Decode(const std::vector<unsigned char>& encoded);
    // The same from an open file, read as it is decoded, so that the encoded page is
    // never held beside it; takes `fd` over and closes it.
    static cv::Mat ReadFile(int fd);
};
