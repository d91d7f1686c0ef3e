#pragma once

#include <opencv2/core.hpp>
#include <vector>

// The marks on a scanned sheet: connected areas darker than its paper, found
// inside a margin of a few millimetres (where feeders show sheet edges and shadows).
// The sheet is looked at in its darkest channel, so coloured ink counts like black,
// and at about 100 dpi whatever its resolution, so the cost hardly grows with it.
class CPageMarks
{
public:
    enum class Contrast {
        // Clearly darker than the sheet's paper as a whole: print, pen, stamps.
        Strong,
        // Darker than the paper right around it by as little as faint pencil or a weak
        // toner (gray 210 on 240); paper grain, which is near, and bleed-through from the
        // other side, which is lighter, are not marks.
        Faint,
    };

    // `sheet`: 8-bit gray, BGR or BGRA at `dpi` dots per inch (more than 0).
    CPageMarks(const cv::Mat& sheet, int dpi, Contrast contrast = Contrast::Strong);

    // Bounding boxes of the marks in the analysed image's pixels.
    const std::vector<cv::Rect>& Boxes() const { return m_boxes; }
    // Pixels of the analysed image per millimetre of the sheet.
    double PixelsPerMm() const { return m_pixelsPerMm; }

private:
    std::vector<cv::Rect> m_boxes;
    double m_pixelsPerMm = 0;
};
