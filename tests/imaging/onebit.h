#pragma once

#include <opencv2/core.hpp>

// What a fax receiver's 50 % threshold leaves of a page whose strokes are known (a
// mask of the glyphs, as SheetPainter::Letter gives it): the shares of the strokes and
// of the paper away from them that print black, and the share of that paper lighter
// than nine tenths. The page (gray or BGR) and the mask are compared over the part
// both cover, from the top-left corner, as the fax conversion crops and pads.
struct OneBit {
    double strokes = 0;
    double paper = 0;
    double whitePaper = 0;

    static OneBit Of(const cv::Mat& page, const cv::Mat& strokes);
};
