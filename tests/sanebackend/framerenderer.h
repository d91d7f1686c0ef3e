#pragma once

#include <sane/sane.h>

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

namespace zemkotest {

// The scan area in millimetres from the platen's top left corner.
struct ScanArea {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// One frame cut from a picture: the part of the area the picture covers, resampled from the
// picture's resolution to the scan resolution (nearest pixel), as RGB or gray lines of 8 bits.
class FrameRenderer
{
public:
    FrameRenderer(const cv::Mat& picture, int pictureDpi, const ScanArea& area, int dpi, bool colour);

    const SANE_Parameters& Parameters() const { return m_parameters; }
    // Copies up to `length` further bytes of the frame; 0 once it is complete.
    size_t Read(SANE_Byte* data, size_t length);
    size_t Delivered() const { return m_delivered; }

private:
    void RenderLine(int line);

    cv::Mat m_picture;
    std::vector<int> m_columns;  // the picture column of each output pixel
    std::vector<int> m_rows;     // the picture row of each output line
    bool m_colour;
    SANE_Parameters m_parameters{};
    std::vector<SANE_Byte> m_line;
    int m_renderedLine = -1;
    size_t m_delivered = 0;
};

} // namespace zemkotest
