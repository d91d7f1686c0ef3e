#include "jpegfile.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include "pagefile.h"
#include "zemkologger.h"

namespace {

struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's own handler ends the process; ours returns to Encode.
void Escape(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    zmkLog(LogError, "JPEG encoding failed: %s", message);
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

// No object with a destructor lives here: the error path leaves by longjmp.
bool Encode(const cv::Mat& page, FILE* file)
{
    jpeg_compress_struct info;
    ErrorTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = Escape;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(page.cols);
    info.image_height = JDIMENSION(page.rows);
    info.input_components = page.channels();
    info.in_color_space = page.channels() == 3 ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, CJpegFile::kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(page.ptr<unsigned char>(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool CJpegFile::Write(const cv::Mat& page, int fd)
{
    return WritePageFile(page, fd, Encode);
}
