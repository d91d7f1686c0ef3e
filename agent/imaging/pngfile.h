#pragma once

#include <opencv2/core.hpp>

// Writes an 8-bit gray or BGR page as PNG straight into an open file, row by row, so
// that the encoded page is never held in memory beside the page itself. Tuned for
// speed, as the page is read back once by the conversion: the Sub filter, zlib's
// fastest level, run-length strategy.
class CPngFile
{
public:
    // Takes `fd` over and closes it; false when the page could not be written.
    static bool Write(const cv::Mat& page, int fd);
};
