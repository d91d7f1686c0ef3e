#pragma once

#include <QImage>
#include <queue>
#include <string>

#include "workfolder.h"

// A rendered page image as the printer takes it: PNG or JPEG by its signature only, and
// the size its header claims is checked before anything is decoded, so that a page which
// would need gigabytes of memory is refused without allocating them. Pages are read
// through the folder that holds them.
class CPrintPageImage
{
public:
    static constexpr long long MaxPixels = 100000000;

    // Why the page cannot print ("is neither PNG nor JPEG", "claims W x H pixels", ...),
    // read from its header alone; empty when it can.
    static std::string Refusal(const CWorkFolder& folder, const std::string& path);
    // True when the file is a PNG or JPEG whose header gives a size of at most MaxPixels.
    static bool WithinLimit(const CWorkFolder& folder, const std::string& path);
    // False, with a level-2 line naming the page and why, at the first page that cannot print.
    static bool AllWithinLimit(const CWorkFolder& folder, std::queue<std::string> paths);
    // The decoded page; a null image when it is refused or cannot be read, and then
    // `refusal` (when given) says why.
    static QImage Load(const CWorkFolder& folder, const std::string& path, std::string* refusal = nullptr);
};
