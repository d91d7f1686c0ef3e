#pragma once

#include <cstdint>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

// Tesseract's orientation detection on gray pages of about 150 dpi. Its data is loaded at
// the first page and kept for the next ones.
class CTesseractOrientation
{
public:
    CTesseractOrientation();
    ~CTesseractOrientation();
    CTesseractOrientation(const CTesseractOrientation&) = delete;
    CTesseractOrientation& operator=(const CTesseractOrientation&) = delete;

    // Clockwise quarter turns that bring the text of `gray` (one byte per pixel, rows of
    // `width` bytes) upright: 0 to 3, OrientationProtocol::kUnsure when Tesseract is unsure,
    // kNoModel when its data cannot be loaded.
    int32_t QuarterTurnsToUpright(const unsigned char* gray, int width, int height, int dpi);

private:
    bool Ready();

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    bool m_failed = false;
};
