#pragma once

#include <opencv2/core.hpp>

#include <map>
#include <string>

#include "deviceconfig.h"

namespace zemkotest {

// A device's pictures decoded once, as 8-bit gray or BGR, each file once however often a
// feeder repeats it. A blank sheet is a white page as large as the largest picture.
class PictureStore
{
public:
    // False (with a message on standard error) when a file cannot be decoded.
    bool Load(const DeviceConfig& device);

    const cv::Mat& Get(const PictureSource& source) const;
    // The largest picture, in its own pixels: the platen and the feeder's widest sheet.
    cv::Size PageSize() const { return m_blank.size(); }

private:
    bool Add(const PictureSource& source);

    std::map<std::string, cv::Mat> m_pictures;
    cv::Mat m_blank;
};

} // namespace zemkotest
