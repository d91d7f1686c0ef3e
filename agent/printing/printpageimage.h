#pragma once

#include <QImage>
#include <queue>
#include <string>

// A rendered page image as the printer takes it: the size its header claims is
// checked before anything is decoded, so that a page which would need gigabytes
// of memory is refused without allocating them.
class CPrintPageImage
{
public:
    static constexpr long long MaxPixels = 100000000;

    // True when the file's header gives a size of at most MaxPixels.
    static bool WithinLimit(const std::string& path);
    static bool AllWithinLimit(std::queue<std::string> paths);
    // The decoded page; a null image when it is refused or cannot be read.
    static QImage Load(const std::string& path);
};
