#pragma once

#include <png.h>

// libpng's write and info structures with our handlers: an error is logged and leaves
// by longjmp to the caller's setjmp, a warning is logged. False, with nothing left to
// free, when libpng cannot make them.
bool CreatePngWriter(png_structp& png, png_infop& info);
