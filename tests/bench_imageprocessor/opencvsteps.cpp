/*
 * Does the agent's page conversion and sheet straightening with plain OpenCV calls, for use as a
 * yardstick. The conversion goes from file to file in one pass. Both ways of straightening first
 * take an ink mask of the sheet, stop with false if it counts as blank, and then differ only in
 * how they estimate the angle before turning the sheet in place.
 */
#include "opencvsteps.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "sheetpainter.h"

namespace {

constexpr double kFaxDpi = 203.0;
constexpr int kPageWidth = 1678;
constexpr int kPageHeight = 2373;
constexpr int kUnscaledDpi = 200;

constexpr double kInkLevel = 160;
// A sheet with less ink than this share of its area counts as blank.
constexpr double kBlankInkShare = 0.0005;

// Ink, or nothing for a blank sheet.
cv::Mat InkOf(const cv::Mat& sheet)
{
    // Pixels up to the ink level become 255, lighter ones 0. The sheet must have one channel,
    // since countNonZero takes no other.
    cv::Mat ink;
    cv::threshold(sheet, ink, kInkLevel, 255, cv::THRESH_BINARY_INV);
    // An A4 sheet of 1654 x 2339 pixels needs at least 1935 ink pixels to count as written on.
    if (cv::countNonZero(ink) < kBlankInkShare * static_cast<double>(ink.total()))
        return cv::Mat();
    return ink;
}

// warpAffine about the centre, corners white (the test sheets' own turn, the other way round).
void Turn(cv::Mat& sheet, double degrees)
{
    sheet = SheetPainter::Turned(sheet, -degrees);
}

} // namespace

bool OpenCvSteps::ConvertGrayPng(const std::string& source, const std::string& target, int resolution)
{
    const double k = resolution / kFaxDpi;
    const cv::Mat page = cv::imread(source, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    if (page.empty())
        return false;
    cv::Mat gray;
    // The crop is measured in source pixels. At 300 dpi k is about 1.478, so at most 2479 x 3506
    // pixels are kept, which the resize brings to 1677 x 2372.
    cv::cvtColor(page(cv::Rect(0, 0, std::min(page.cols, static_cast<int>(k * kPageWidth)),
                               std::min(page.rows, static_cast<int>(k * kPageHeight)))),
                 gray, cv::COLOR_BGR2GRAY);
    if (resolution != kUnscaledDpi) {
        cv::Mat scaled;
        cv::resize(gray, scaled, cv::Size(), 1 / k, 1 / k, cv::INTER_CUBIC);
        gray = scaled;
    }
    cv::Mat padded;
    // Only the right side is padded, so a short page keeps its height.
    cv::copyMakeBorder(gray, padded, 0, 0, 0, std::max(0, kPageWidth - gray.cols), cv::BORDER_CONSTANT,
                       cv::Scalar(255));
    return cv::imwrite(target, padded,
                       {cv::IMWRITE_PNG_COMPRESSION, 9, cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_RLE});
}

bool OpenCvSteps::StraightenByInkRectangle(cv::Mat& sheet)
{
    const cv::Mat ink = InkOf(sheet);
    if (ink.empty())
        return false;
    std::vector<cv::Point> points;
    cv::findNonZero(ink, points);
    double degrees = cv::minAreaRect(points).angle;
    // The rectangle's angle is ambiguous by a quarter turn: 87 degrees means a skew of -3.
    if (degrees > 45)
        degrees -= 90;
    Turn(sheet, degrees);
    return true;
}

bool OpenCvSteps::StraightenByHoughLines(cv::Mat& sheet)
{
    const cv::Mat ink = InkOf(sheet);
    if (ink.empty())
        return false;
    std::vector<cv::Vec4i> segments;
    cv::HoughLinesP(ink, segments, 1, CV_PI / 180, 200, sheet.cols / 4.0, 20);
    std::vector<double> angles;
    for (const cv::Vec4i& s : segments)
        angles.push_back(std::atan2(s[3] - s[1], s[2] - s[0]) * 180 / CV_PI);
    // There is ink but no long line to measure, so the sheet is kept as it is.
    if (angles.empty())
        return true;
    // The median keeps a few stray segments from pulling the angle. With an even count it is the
    // upper of the two middle values.
    std::nth_element(angles.begin(), angles.begin() + static_cast<long>(angles.size() / 2), angles.end());
    Turn(sheet, angles[angles.size() / 2]);
    return true;
}
