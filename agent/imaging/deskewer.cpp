#include "deskewer.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "pagemarks.h"
#include "skewestimator.h"

bool CDeskewer::Straighten(cv::Mat& sheet, const CPageMarks& marks)
{
    const std::optional<double> skew = CSkewEstimator::Measure(marks);
    if (!skew || std::abs(*skew) < kSmallestDegrees || std::abs(*skew) > kLargestDegrees)
        return false;
    // OpenCV's positive angle turns counter-clockwise on screen, against lines that fall to the right.
    const cv::Point2f center(0.5f * static_cast<float>(sheet.cols - 1), 0.5f * static_cast<float>(sheet.rows - 1));
    const cv::Mat turn = cv::getRotationMatrix2D(center, *skew, 1.0);
    cv::Mat straight;
    cv::warpAffine(sheet, straight, turn, sheet.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    sheet = straight;
    return true;
}

bool CDeskewer::Straighten(cv::Mat& sheet, int dpi)
{
    return Straighten(sheet, CPageMarks(sheet, dpi));
}
