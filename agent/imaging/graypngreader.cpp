#include "graypngreader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>
#include <unistd.h>

#include "zemkologger.h"

namespace {

constexpr size_t kSignatureBytes = 8;

struct Source {
    const std::vector<unsigned char>* bytes;
    size_t offset;
};

// How a page's bytes reach libpng, and how many of them (the signature) were read already.
struct Input {
    png_rw_ptr read;
    void* source;
    size_t consumed;
};

void OnPngError(png_structp png, png_const_charp message)
{
    zmkLog(LogFailedStep, "libpng error: %s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->bytes->size() - source->offset < length)
        png_error(png, "truncated image");
    std::memcpy(data, source->bytes->data() + source->offset, length);
    source->offset += length;
}

void ReadFromFile(png_structp png, png_bytep data, png_size_t length)
{
    if (std::fread(data, 1, length, static_cast<FILE*>(png_get_io_ptr(png))) != length)
        png_error(png, "truncated image");
}

// The page's rows, gray: `gray` is allocated once the header is known; `colourRow`
// holds one RGB row at a time. Only plain C data and these two live across the
// longjmp of a libpng error.
bool ReadPng(const Input* input, cv::Mat* gray, cv::Mat* colourRow)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, input->source, input->read);
    png_set_sig_bytes(png, static_cast<int>(input->consumed));
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Whatever the file holds, 8-bit samples without alpha, as OpenCV's own decoder gives them.
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    const bool colour = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) != 0;
    gray->create(height, width, CV_8UC1);
    if (colour)
        colourRow->create(1, width, CV_8UC3);
    for (int row = 0; row < height; ++row) {
        if (!colour) {
            png_read_row(png, gray->ptr<png_byte>(row), nullptr);
            continue;
        }
        png_read_row(png, colourRow->ptr<png_byte>(), nullptr);
        cv::Mat grayRow = gray->row(row);
        cv::cvtColor(*colourRow, grayRow, cv::COLOR_RGB2GRAY);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool ReadAll(FILE* file, std::vector<unsigned char>& bytes)
{
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return !std::ferror(file);
}

bool IsPng(const std::vector<unsigned char>& encoded)
{
    return encoded.size() >= kSignatureBytes && png_sig_cmp(encoded.data(), 0, kSignatureBytes) == 0;
}

// Scanners write no orientation tag that should turn the page.
cv::Mat DecodedByOpenCv(const std::vector<unsigned char>& encoded)
{
    cv::Mat image = cv::imdecode(encoded, cv::IMREAD_ANYCOLOR | cv::IMREAD_IGNORE_ORIENTATION);
    if (image.channels() > 1) {
        cv::Mat gray;
        cv::cvtColor(image, gray, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
        return gray;
    }
    return image;
}

} // namespace

cv::Mat CGrayPngReader::Decode(const std::vector<unsigned char>& encoded)
{
    if (IsPng(encoded)) {
        Source source{&encoded, 0};
        const Input input{ReadFromVector, &source, 0};
        cv::Mat gray;
        cv::Mat colourRow;
        if (ReadPng(&input, &gray, &colourRow))
            return gray;
    }
    return DecodedByOpenCv(encoded);
}

cv::Mat CGrayPngReader::ReadFile(int fd)
{
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return cv::Mat();
    }
    const std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    png_byte signature[kSignatureBytes];
    if (std::fread(signature, 1, kSignatureBytes, file) == kSignatureBytes &&
        png_sig_cmp(signature, 0, kSignatureBytes) == 0) {
        const Input input{ReadFromFile, file, kSignatureBytes};
        cv::Mat gray;
        cv::Mat colourRow;
        if (ReadPng(&input, &gray, &colourRow))
            return gray;
    }
    // What libpng does not read row by row is decoded whole, from all of its bytes.
    std::vector<unsigned char> encoded;
    if (std::fseek(file, 0, SEEK_SET) != 0 || !ReadAll(file, encoded))
        return cv::Mat();
    return Decode(encoded);
}
