#pragma once

#include <QImage>
#include <queue>
#include <string>

#include "workfolder.h"

// A rendered page image as the printer takes it: the size its header claims is
// checked before anything is decoded, so that a page which would need gigabytes
// of memory is refused without allocating them. Pages are read through the
// folder that holds them.
class CPrintPageImage
{
public:
    static constexpr long long MaxPixels = 100000000;

    // True when the file's header gives a size of at most MaxPixels.
    static bool WithinLimit(const CWorkFolder& folder, const std::string& path);
    static bool AllWithinLimit(const CWorkFolder& folder, std::queue<std::string> paths);
    // The decoded page; a null image when it is refused or cannot be read.
    static QImage Load(const CWorkFolder& folder, const std::string& path);
};
