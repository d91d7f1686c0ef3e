#pragma once

#include <opencv2/core.hpp>
#include <vector>

// The paper's own level across a sheet, estimated at about 50 dpi: a closing that takes
// out every stroke narrower than a few millimetres, smoothed. Text leaves the paper's
// level behind; a picture's large areas stay in the estimate.
class CPaperBackground
{
public:
    // `sheet`: 8-bit gray, BGR or BGRA at `dpi` dots per inch, looked at in its
    // darkest channel.
    CPaperBackground(const cv::Mat& sheet, int dpi);

    // The paper's level over the whole sheet (the median of the estimate).
    int Level() const { return m_level; }
    // The share of the sheet whose estimate lies below `share` of Level: the areas
    // too large to be strokes (a photo, a shaded box, a dark band).
    double ShareDarkerThan(double share) const;
    // The estimate along row `row` of the sheet, one value (at least 1) per column.
    void Row(int row, std::vector<uchar>& levels) const;

private:
    cv::Mat m_paper;  // CV_32F at the reduced size
    int m_reduction;
    int m_columns;
    int m_level;
};
