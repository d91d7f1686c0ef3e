#pragma once

#include <opencv2/core.hpp>
#include <vector>

// Writes an 8-bit one-channel image as the fax service's gray PNG: not interlaced,
// zlib level 9 with run-length strategy, and a pHYs chunk (unit unknown) ahead of
// the image data.
class CGrayPngWriter
{
public:
    // Encodes into memory, so the caller decides where the bytes may go; false when
    // libpng fails. Rows narrower than `width` are padded white on the right as they
    // are written, so a padded page never exists as a copy.
    static bool Encode(const cv::Mat& gray, int density, std::vector<unsigned char>& png, int width = 0);
};
