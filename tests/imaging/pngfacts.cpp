#include "pngfacts.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <png.h>

namespace {

void ReadHeader(const std::string& path, PngFacts& facts)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    png_get_IHDR(png, info, &width, &height, &facts.bitDepth, &facts.colorType, &facts.interlace, nullptr, nullptr);
    facts.width = width;
    facts.height = height;
    png_uint_32 x = 0;
    png_uint_32 y = 0;
    facts.hasPhys = png_get_pHYs(png, info, &x, &y, &facts.physUnit) != 0;
    facts.physX = x;
    facts.physY = y;
    facts.readable = true;
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
}

unsigned BigEndian32(const std::string& bytes, size_t at)
{
    unsigned value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void ReadChunks(const std::string& path, PngFacts& facts)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const unsigned length = BigEndian32(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "IDAT" && facts.firstIdatZlibLevel < 0 && length >= 2)
            facts.firstIdatZlibLevel = static_cast<unsigned char>(bytes[at + 9]) >> 6;
        facts.chunks.push_back(type);
        at += 12 + length;
    }
}

} // namespace

PngFacts ReadPngFacts(const std::string& path)
{
    PngFacts facts;
    ReadHeader(path, facts);
    ReadChunks(path, facts);
    return facts;
}
