#pragma once

#include <opencv2/core.hpp>
#include <string>

// The benchmark's yardsticks: the same work written directly with OpenCV's own
// building blocks, as a program without the agent would do it.
namespace OpenCvSteps {

// The gray fax conversion, file to file: decode, crop, gray, bicubic resize, pad
// white, PNG at zlib level 9 with run-length strategy (OpenCV writes no pHYs).
bool ConvertGrayPng(const std::string& source, const std::string& target, int resolution);

// Blank check and deskew by the usual recipe: a fixed ink threshold, the ink's share
// of the area, the rectangle around all ink (minAreaRect), warpAffine. True when the
// sheet has ink.
bool StraightenByInkRectangle(cv::Mat& sheet);
// The same with the median angle of probabilistic Hough segments of the ink.
bool StraightenByHoughLines(cv::Mat& sheet);

} // namespace OpenCvSteps
