#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frameparameters.h"
#include "scanimagebuffer.h"
#include "scanstatus.h"

// Assembles one frame line by line into an 8-bit page image. A piece may end
// in the middle of a line: the unfinished part waits at the start of the
// buffer until the next piece completes it. Frame parameters come from the
// device and are checked before anything is allocated for them; a frame that
// announced its height gets no line beyond it.
class CSaneLineAssembler
{
public:
    // A page never holds more 8-bit samples than this, whatever the device says or sends.
    static constexpr size_t kMaxPageSamples = size_t(1) << 30;
    // Longest line accepted from a device; keeps the read buffer of a hundred lines small.
    static constexpr size_t kMaxLineBytes = size_t(1) << 20;

    CSaneLineAssembler(const CFrameParameters& parameters, int bufferLines, size_t maxSamples = kMaxPageSamples);

    // Whether the parameters describe a frame this class can assemble within the page cap;
    // logs the reason at level 1 when not.
    static bool CheckFrame(const CFrameParameters& parameters, size_t maxSamples = kMaxPageSamples);
    bool Valid() const { return m_bValid; }

    // Bytes of the frame as they arrive, in pieces of any size; complete lines go to the image.
    // A frame that was refused, or that grows beyond the page cap, gives NoMemory.
    ScanStatus Add(std::vector<unsigned char>& data);
    // Lines the device sent beyond the height it announced, left out of the page.
    size_t DroppedLines() const { return m_nDropped; }
    // Encodes the page in the format `extension` names (".png", ".jpg"); false when
    // there is no page or encoding fails.
    bool Encode(const std::string& extension, std::vector<unsigned char>& bytes) const;
    const CScanImageBuffer& Image() const { return m_image; }

    // One output byte per input bit, most significant first: 0 for a set bit
    // (black in one-bit frames), 255 for a clear one.
    static std::vector<unsigned char> ExpandSingleDeapth(const unsigned char* data, int n);
    // Swaps the first and third byte of every three-byte group.
    static void BgrToRgb(unsigned char* data, int n);
    // Keeps the high byte of every 16-bit sample (machine byte order).
    static std::vector<unsigned char> SixteenToEight(const unsigned char* data, int n);

private:
    bool AddCompleteLines(unsigned char* data, size_t lines);
    // How many of `lines` more still fit the announced height; counts and logs the rest.
    size_t WithinHeight(size_t lines);

    CFrameParameters m_parameters;
    bool m_bValid;
    size_t m_nMaxRows;
    std::vector<unsigned char> m_buffer;
    size_t m_nPending = 0;
    size_t m_nDropped = 0;
    CScanImageBuffer m_image;
};
