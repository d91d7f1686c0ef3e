#include "imageprocessor.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unistd.h>
#include <opencv2/imgproc.hpp>

#include "graypngreader.h"
#include "graypngwriter.h"
#include "sheetpreparer.h"
#include "zemkologger.h"

namespace {

constexpr float kFaxDpi = 203.0f;
constexpr float kPageWidth = 1678.0f;
constexpr float kPageHeight = 2373.0f;
// Close enough to the fax resolution to keep its pixel size.
constexpr int kUnscaledDpi = 200;

// A scaled side within two pixels of the page side becomes the page side.
int SnapToPage(float side, float pageSide)
{
    const int offset = static_cast<int>(side - pageSide);
    if (offset >= -2 && offset <= 2)
        return static_cast<int>(pageSide);
    return static_cast<int>(side);
}

// Keeps the top-left part that an A4 page at this resolution can hold (a view, no copy).
void CropToPage(cv::Mat& image, float factor)
{
    const int widthLimit = static_cast<int>(factor * kPageWidth);
    const int heightLimit = static_cast<int>(factor * kPageHeight);
    if (image.cols > widthLimit || image.rows > heightLimit)
        image = image(cv::Rect(0, 0, std::min(image.cols, widthLimit), std::min(image.rows, heightLimit)));
}

// The size a bicubic resize to size / factor gets, snapped to the page size.
cv::Size ScaledSize(float factor, cv::Size size)
{
    return cv::Size(SnapToPage(static_cast<float>(size.width) / factor, kPageWidth),
                    SnapToPage(static_cast<float>(size.height) / factor, kPageHeight));
}

} // namespace

bool CImageProcessor::ProcessGrayPng(const std::vector<unsigned char>& source, int resolution,
                                     std::vector<unsigned char>& target)
{
    return ProcessGrayPng(source, resolution, target, CSheetPreparer(false, false));
}

bool CImageProcessor::ProcessGrayPng(const std::vector<unsigned char>& source, int resolution,
                                     std::vector<unsigned char>& target, const CSheetPreparer& steps)
{
    zmkLog(LogTrace, "ProcessGrayPng");
    return resolution > 0 && Converted([&] { return CGrayPngReader::Decode(source); }, resolution, target, steps);
}

bool CImageProcessor::ProcessGrayPngFile(int fd, int resolution, std::vector<unsigned char>& target,
                                         const CSheetPreparer& steps)
{
    zmkLog(LogTrace, "ProcessGrayPngFile");
    if (resolution <= 0) {
        close(fd);
        return false;
    }
    return Converted([fd] { return CGrayPngReader::ReadFile(fd); }, resolution, target, steps);
}

bool CImageProcessor::Converted(const std::function<cv::Mat()>& decode, int resolution,
                                std::vector<unsigned char>& target, const CSheetPreparer& steps)
{
    try {
        // Gray from the decoder on: a colour copy of the page never exists.
        cv::Mat image = decode();
        if (image.empty()) {
            zmkLog(LogError, "Exeption at processing!");
            return false;
        }
        // A quarter turn swaps the page's sides before the width rule applies.
        steps.Prepare(image, resolution);
        const float factor = static_cast<float>(resolution) / kFaxDpi;
        CropToPage(image, factor);
        if (resolution != kUnscaledDpi)
            ScaleImage(factor, image);
        // The writer pads narrow pages white as it goes.
        return CGrayPngWriter::Encode(image, resolution == kUnscaledDpi ? kUnscaledDpi : static_cast<int>(kFaxDpi),
                                      target, static_cast<int>(kPageWidth));
    } catch (const std::exception& e) {
        zmkLog(LogError, "Exeption at processing!");
        zmkLog(LogTrace, "%s", e.what());
        return false;
    }
}

void CImageProcessor::DoGrayScale(cv::Mat& image)
{
    cv::Mat gray;
    cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    image = gray;
}

bool CImageProcessor::ScaleImage(float factor, cv::Mat& image)
{
    cv::Mat scaled;
    cv::resize(image, scaled, ScaledSize(factor, image.size()), 0, 0, cv::INTER_CUBIC);
    image = scaled;
    return true;
}
