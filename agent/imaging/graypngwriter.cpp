#include "graypngwriter.h"

#include <algorithm>
#include <png.h>
#include <zlib.h>

#include "createpngwriter.h"

namespace {

constexpr size_t kHeaderRoom = 1024;
constexpr png_byte kWhite = 255;

void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// Only plain C data lives in this frame: libpng reports errors by longjmp. `row`: room
// for one padded row, white beyond the content.
bool WritePng(std::vector<unsigned char>* target, const cv::Mat& gray, int density, std::vector<png_byte>* row)
{
    png_structp png;
    png_infop info;
    if (!CreatePngWriter(png, info))
        return false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, target, AppendToVector, FlushNothing);
    png_set_compression_level(png, 9);
    png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(row->size()), static_cast<png_uint_32>(gray.rows), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, static_cast<png_uint_32>(density), static_cast<png_uint_32>(density),
                 PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    const bool padded = row->size() > static_cast<size_t>(gray.cols);
    for (int y = 0; y < gray.rows; ++y) {
        if (!padded) {
            png_write_row(png, gray.ptr<png_byte>(y));
            continue;
        }
        std::copy(gray.ptr<png_byte>(y), gray.ptr<png_byte>(y) + gray.cols, row->data());
        png_write_row(png, row->data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool CGrayPngWriter::Encode(const cv::Mat& gray, int density, std::vector<unsigned char>& png, int width)
{
    CV_Assert(gray.type() == CV_8UC1);
    std::vector<png_byte> row(static_cast<size_t>(std::max(width, gray.cols)), kWhite);
    // Room for the uncompressed page: the bytes are appended without moving, and the
    // pages of the reservation that compression leaves unused are never touched.
    png.clear();
    png.reserve(row.size() * static_cast<size_t>(gray.rows) + static_cast<size_t>(gray.rows) + kHeaderRoom);
    return WritePng(&png, gray, density, &row);
}
