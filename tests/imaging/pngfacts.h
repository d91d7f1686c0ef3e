#pragma once

#include <string>
#include <vector>

// What a PNG file says about itself, read back with libpng and from its chunk list.
struct PngFacts {
    bool readable = false;
    unsigned width = 0;
    unsigned height = 0;
    int bitDepth = 0;
    int colorType = -1;
    int interlace = -1;
    bool hasPhys = false;
    unsigned physX = 0;
    unsigned physY = 0;
    int physUnit = -1;
    std::vector<std::string> chunks;  // chunk types in file order
    int firstIdatZlibLevel = -1;      // FLEVEL of the zlib stream header
};

PngFacts ReadPngFacts(const std::string& path);
