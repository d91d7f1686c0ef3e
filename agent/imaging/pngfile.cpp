#include "pngfile.h"

#include <cstdio>
#include <png.h>
#include <zlib.h>

#include "createpngwriter.h"
#include "pagefile.h"

namespace {

// No object with a destructor lives here: libpng reports errors by longjmp.
bool Encode(const cv::Mat& page, FILE* file)
{
    png_structp png;
    png_infop info;
    if (!CreatePngWriter(png, info))
        return false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
    const bool colour = page.channels() == 3;
    png_set_IHDR(png, info, static_cast<png_uint_32>(page.cols), static_cast<png_uint_32>(page.rows), 8,
                 colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (colour)
        png_set_bgr(png);
    for (int row = 0; row < page.rows; ++row)
        png_write_row(png, page.ptr<png_byte>(row));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool CPngFile::Write(const cv::Mat& page, int fd)
{
    return WritePageFile(page, fd, Encode);
}
