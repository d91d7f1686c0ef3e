#pragma once

#include <opencv2/core.hpp>

// The one-channel view in which a sheet's ink is judged.
namespace SheetGray {

// The darkest of a colour sheet's channels, so that coloured ink counts like black;
// a gray sheet as it is (no copy).
cv::Mat DarkestChannel(const cv::Mat& sheet);

// The darkest channel averaged over blocks of `reduction` x `reduction` pixels (whole
// blocks only), taken strip by strip: a colour sheet is never split whole.
cv::Mat ReducedDarkestChannel(const cv::Mat& sheet, int reduction);

} // namespace SheetGray
