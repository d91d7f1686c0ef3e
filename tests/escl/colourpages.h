#pragma once

#include <opencv2/core.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tempdir.h"

// Colours in OpenCV's channel order.
inline const cv::Scalar kRed(0, 0, 255);
inline const cv::Scalar kGreen(0, 255, 0);
inline const cv::Scalar kBlue(255, 0, 0);
inline const cv::Scalar kYellow(0, 255, 255);

// Pictures of one colour for the eSCL endpoint, which sends them whatever the request's area
// and resolution, and the colours of the pages scanned from them.
class ColourPages
{
public:
    // The endpoint's options for a platen page and feeder sheets of these colours.
    std::vector<std::string> EndpointOptions(cv::Scalar platen, const std::vector<cv::Scalar>& sheets) const;
    // An A4 picture at 75 dpi of one colour, a JPEG file of this object's folder.
    std::string Picture(const std::string& name, cv::Scalar colour) const;

    // The colour of a scanned page's top left part, which the picture covers at any resolution
    // (airscan fills the rest of a larger scan area with white); -1 for no page.
    static cv::Scalar Colour(const std::string& path);
    static bool Near(cv::Scalar a, cv::Scalar b);

private:
    TempDir m_dir;
};

// A stack from the feeder sheets blue, green, red, green.
struct StackCase {
    const char* name;
    const char* source;
    std::vector<std::string> options;  // further endpoint options
    std::vector<cv::Scalar> pages;
};

void PrintTo(const StackCase& stack, std::ostream* os);
// The stacks scanned every way: simplex, duplex, and the fronts of a duplex stack.
std::vector<StackCase> FeederStacks();
