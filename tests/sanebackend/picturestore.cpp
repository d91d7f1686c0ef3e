/*
 * Decodes a device's pictures into a map keyed by path and makes one white page to stand in for
 * the sheets without a picture. Load must run before Get, which falls back to that page for a path
 * the map lacks.
 */
#include "picturestore.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>

namespace zemkotest {

namespace {

// A page of 210 x 297 mm at `dpi` for a device that names no picture at all.
cv::Size DefaultPage(int dpi)
{
    return cv::Size(static_cast<int>(210 / 25.4 * dpi), static_cast<int>(297 / 25.4 * dpi));
}

} // namespace

bool PictureStore::Load(const DeviceConfig& device)
{
    m_pictures.clear();
    // After the first failure the remaining sheets are not decoded, but the blank page is still
    // made.
    bool loaded = !device.hasFlatbed || Add(device.flatbed);
    for (const PictureSource& sheet : device.sheets)
        loaded = loaded && Add(sheet);
    cv::Size page(0, 0);
    // Width and height grow separately: pictures of 100 x 200 and 150 x 120 give a page of 150 x
    // 200.
    for (const auto& picture : m_pictures) {
        page.width = std::max(page.width, picture.second.cols);
        page.height = std::max(page.height, picture.second.rows);
    }
    if (page.area() == 0)
        page = DefaultPage(device.pictureDpi);
    m_blank = cv::Mat(page, CV_8UC1, cv::Scalar(255));
    return loaded;
}

bool PictureStore::Add(const PictureSource& source)
{
    if (source.path.empty() || m_pictures.count(source.path) != 0)
        return true;
    cv::Mat picture;
    try {
        picture = cv::imread(source.path, cv::IMREAD_ANYCOLOR);
    } catch (const cv::Exception&) {
        picture = cv::Mat();
    }
    if (picture.empty() || picture.depth() != CV_8U || (picture.channels() != 1 && picture.channels() != 3)) {
        std::fprintf(stderr, "zemkotest: cannot read the picture %s\n", source.path.c_str());
        return false;
    }
    m_pictures[source.path] = picture;
    return true;
}

// The reference points into the store and holds until the next Load.
const cv::Mat& PictureStore::Get(const PictureSource& source) const
{
    const auto found = m_pictures.find(source.path);
    return found == m_pictures.end() ? m_blank : found->second;
}

} // namespace zemkotest
