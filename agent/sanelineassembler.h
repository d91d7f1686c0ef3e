#pragma once

#include <sane/sane.h>
#include <string>
#include <vector>

#include "scanimagebuffer.h"

// Reads one SANE frame line by line into an 8-bit page image. A read may end
// in the middle of a line: the unfinished part waits at the start of the
// buffer until the next read completes it.
class CSaneLineAssembler
{
public:
    CSaneLineAssembler(const SANE_Parameters& parameters, int bufferLines);

    // One sane_read into the free part of the buffer; complete lines go to the image.
    // A frame that is not usable is refused with SANE_STATUS_INVAL before any read.
    SANE_Status Read(SANE_Handle device, SANE_Int* received);

    // The device's word on its frame is input: a known format and depth, lines that hold
    // their pixels, and sizes far from overflowing.
    static bool IsUsableFrame(const SANE_Parameters& parameters);
    bool Save(const std::string& path) const;
    const CScanImageBuffer& Image() const { return m_image; }

    // One output byte per input bit, most significant first: 0 for a set bit
    // (black in one-bit frames), 255 for a clear one.
    static std::vector<unsigned char> ExpandSingleDeapth(const unsigned char* data, int n);
    // Swaps the first and third byte of every three-byte group.
    static void BgrToRgb(unsigned char* data, int n);
    // Keeps the high byte of every 16-bit sample (machine byte order).
    static std::vector<unsigned char> SixteenToEight(const unsigned char* data, int n);

private:
    void AddCompleteLines(unsigned char* data, int lines);

    SANE_Parameters m_parameters;
    bool m_bUsable;
    std::vector<unsigned char> m_buffer;
    int m_nPending = 0;
    CScanImageBuffer m_image;
};
