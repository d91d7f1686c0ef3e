/*
 * Turns a decoded picture into the byte stream of one scan frame. The constructor fixes which
 * picture column and row feed each output position, and derives the frame's parameters from those
 * two tables. Read then renders one line at a time into a buffer and copies from it, with the
 * count of delivered bytes as the only position in the frame.
 */
#include "framerenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zemkotest {

namespace {

// Output positions along one axis: the picture pixels from `startMm` to `endMm`, clipped
// to the picture's `extent`, resampled from `pictureDpi` to `dpi`. Never empty.
std::vector<int> Sample(double startMm, double endMm, int extent, int pictureDpi, int dpi)
{
    // Stopping one pixel short of the edge leaves room for `last` to lie at least one pixel
    // further on.
    const double first = std::clamp(startMm / 25.4 * pictureDpi, 0.0, extent - 1.0);
    const double last = std::clamp(endMm / 25.4 * pictureDpi, first + 1, static_cast<double>(extent));
    // From 10 to 30 mm at 100 dpi, 39.37 to 118.11 is 78.74 pixels, so 79 positions.
    const int count = std::max(1, static_cast<int>(std::lround((last - first) * dpi / pictureDpi)));
    std::vector<int> positions(count);
    // Each position takes the middle of its share of the range, hence the half.
    for (int i = 0; i < count; ++i)
        positions[i] = std::min(extent - 1, static_cast<int>(first + (i + 0.5) * (last - first) / count));
    return positions;
}

} // namespace

FrameRenderer::FrameRenderer(const cv::Mat& picture, int pictureDpi, const ScanArea& area, int dpi, bool colour)
    : m_picture(picture),
      m_columns(Sample(area.left, area.right, picture.cols, pictureDpi, dpi)),
      m_rows(Sample(area.top, area.bottom, picture.rows, pictureDpi, dpi)),
      m_colour(colour)
{
    const int channels = colour ? 3 : 1;
    m_parameters.format = colour ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
    m_parameters.last_frame = SANE_TRUE;
    m_parameters.depth = 8;
    m_parameters.pixels_per_line = static_cast<SANE_Int>(m_columns.size());
    m_parameters.lines = static_cast<SANE_Int>(m_rows.size());
    m_parameters.bytes_per_line = m_parameters.pixels_per_line * channels;
    m_line.resize(m_parameters.bytes_per_line);
}

size_t FrameRenderer::Read(SANE_Byte* data, size_t length)
{
    const size_t lineBytes = m_line.size();
    const size_t total = lineBytes * m_rows.size();
    size_t copied = 0;
    while (copied < length && m_delivered < total) {
        const int line = static_cast<int>(m_delivered / lineBytes);
        // The line stays in the buffer between calls, so a read that ended inside it goes on
        // without rendering again.
        if (line != m_renderedLine)
            RenderLine(line);
        const size_t offset = m_delivered % lineBytes;
        const size_t chunk = std::min(length - copied, lineBytes - offset);
        std::memcpy(data + copied, m_line.data() + offset, chunk);
        copied += chunk;
        m_delivered += chunk;
    }
    return copied;
}

void FrameRenderer::RenderLine(int line)
{
    const uchar* source = m_picture.ptr<uchar>(m_rows[line]);
    const bool sourceColour = m_picture.channels() == 3;
    SANE_Byte* out = m_line.data();
    // OpenCV keeps colour as BGR while SANE wants RGB. The gray weights add up to 1000 and 500
    // rounds: pure red gives (255 * 299 + 500) / 1000 = 76.
    for (int column : m_columns) {
        const uchar* pixel = source + column * m_picture.channels();
        if (m_colour && sourceColour) {
            *out++ = pixel[2];
            *out++ = pixel[1];
            *out++ = pixel[0];
        } else if (m_colour) {
            std::memset(out, pixel[0], 3);
            out += 3;
        } else if (sourceColour) {
            *out++ = static_cast<SANE_Byte>((pixel[2] * 299 + pixel[1] * 587 + pixel[0] * 114 + 500) / 1000);
        } else {
            *out++ = pixel[0];
        }
    }
    m_renderedLine = line;
}

} // namespace zemkotest
