#include "createpngwriter.h"

#include "zemkologger.h"

namespace {

void OnPngError(png_structp png, png_const_charp message)
{
    zmkLog(LogError, "libpng error: %s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp message)
{
    zmkLog(LogFailedStep, "libpng warning: %s", message);
}

} // namespace

bool CreatePngWriter(png_structp& png, png_infop& info)
{
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png)
        return false;
    info = png_create_info_struct(png);
    if (info)
        return true;
    png_destroy_write_struct(&png, nullptr);
    return false;
}
