/*
 * Turns the raw bytes of a SANE frame into 8-bit image lines. The constructor judges the frame and
 * sizes the buffer; repeated calls of Read fill it and pass whole lines to AddCompleteLines, which
 * converts depth and channel order and appends them to m_image for Save. Between reads, m_nPending
 * counts the bytes of an unfinished line kept at the buffer's start. An unusable frame leaves the
 * buffer empty, and Read then never touches the device.
 */
#include "sanelineassembler.h"

#include <cstdint>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

#include "zemkologger.h"

namespace {

// Far beyond any scanner's line (16-bit colour at 2400 dpi over 1.8 m), and small enough
// that the read buffer's lines never overflow its int sizes.
constexpr int64_t kMaxLineBytes = int64_t(1) << 20;
// Backends pad lines to an alignment, never to many times their samples: a line of a few
// pixels in megabytes would only make every read clear megabytes of buffer.
constexpr int64_t kMaxPaddingBytes = 64;

int ChannelCount(const SANE_Parameters& parameters)
{
    return parameters.format == SANE_FRAME_RGB ? 3 : 1;
}

} // namespace

// m_bUsable is declared before m_buffer and m_image and so is set before they use it. At most 256
// lines of at most 1 MiB make 268435456 bytes, which fits an int.
CSaneLineAssembler::CSaneLineAssembler(const SANE_Parameters& parameters, int bufferLines)
    : m_parameters(parameters),
      m_bUsable(IsUsableFrame(parameters) && bufferLines > 0 && bufferLines <= 256),
      m_buffer(m_bUsable ? size_t(parameters.bytes_per_line) * size_t(bufferLines) : 0, 0),
      m_image(m_bUsable ? parameters.pixels_per_line : 0, ChannelCount(parameters))
{
    if (!m_bUsable)
        zmkLog(1, "Unusable frame: format %i depth %i, %i pixels in %i bytes per line", int(parameters.format),
               parameters.depth, parameters.pixels_per_line, parameters.bytes_per_line);
}

bool CSaneLineAssembler::IsUsableFrame(const SANE_Parameters& parameters)
{
    const bool known = (parameters.format == SANE_FRAME_GRAY || parameters.format == SANE_FRAME_RGB) &&
                       (parameters.depth == 1 || parameters.depth == 8 || parameters.depth == 16);
    if (!known || parameters.pixels_per_line <= 0 || parameters.bytes_per_line <= 0)
        return false;
    // Counted in 64 bits and rounded up to whole bytes: 1001 one-bit grey pixels need 126 bytes,
    // so a line of 126 to 316 bytes (2 * 126 + 64) is accepted.
    const int64_t sampleBits = int64_t(parameters.pixels_per_line) * ChannelCount(parameters) * parameters.depth;
    const int64_t sampleBytes = (sampleBits + 7) / 8;
    return parameters.bytes_per_line >= sampleBytes && parameters.bytes_per_line <= 2 * sampleBytes + kMaxPaddingBytes &&
           parameters.bytes_per_line <= kMaxLineBytes;
}

SANE_Status CSaneLineAssembler::Read(SANE_Handle device, SANE_Int* received)
{
    *received = 0;
    if (!m_bUsable)
        return SANE_STATUS_INVAL;
    const int lineBytes = m_parameters.bytes_per_line;
    const int size = int(m_buffer.size());
    // m_nPending is always less than one line and the buffer holds at least one, so there is
    // always room to read into.
    const SANE_Status status = sane_read(device, m_buffer.data() + m_nPending, size - m_nPending, received);
    if (*received <= 0)
        return status;

    const int total = m_nPending + *received;
    // With lines of 100 bytes, 30 pending and 250 received, the total of 280 gives 2 lines, and
    // the remaining 80 bytes move from offset 200 to the start.
    const int lines = total / lineBytes;
    if (lines > 0)
        AddCompleteLines(m_buffer.data(), lines);
    const int rest = total % lineBytes;
    // This must follow AddCompleteLines, whose input it overwrites. When no line was completed,
    // source and target are the same, which memmove allows and memcpy does not.
    std::memmove(m_buffer.data(), m_buffer.data() + total - rest, size_t(rest));
    std::memset(m_buffer.data() + rest, 0, size_t(size - rest));
    m_nPending = rest;
    return status;
}

void CSaneLineAssembler::AddCompleteLines(unsigned char* data, int lines)
{
    const int bytes = lines * m_parameters.bytes_per_line;
    std::vector<unsigned char> converted;
    size_t stride = size_t(m_parameters.bytes_per_line);
    // The stride grows or shrinks with the samples, padding included: a one-bit line of 126 bytes
    // becomes 1008 samples, of which the first 1001 are pixels in the example of IsUsableFrame.
    if (m_parameters.depth == 1) {
        converted = ExpandSingleDeapth(data, bytes);
        stride *= 8;
    } else if (m_parameters.depth == 16) {
        converted = SixteenToEight(data, bytes);
        stride /= 2;
    }
    // Eight-bit data is not copied, so the swap below works in the read buffer itself, whose
    // complete lines Read no longer needs.
    unsigned char* samples = converted.empty() ? data : converted.data();
    if (ChannelCount(m_parameters) == 3) {
        // OpenCV keeps colour samples in blue-green-red order; swap per line so
        // that padding at a line's end never shifts the groups.
        for (int line = 0; line < lines; ++line)
            BgrToRgb(samples + size_t(line) * stride, m_parameters.pixels_per_line * 3);
    }
    m_image.AddLines(samples, lines, stride);
}

bool CSaneLineAssembler::Save(const std::string& path) const
{
    const cv::Mat image = m_image.Image();
    // An empty image gives false without writing; otherwise imwrite chooses the format by the
    // path's extension.
    return !image.empty() && cv::imwrite(path, image);
}

std::vector<unsigned char> CSaneLineAssembler::ExpandSingleDeapth(const unsigned char* data, int n)
{
    std::vector<unsigned char> expanded(size_t(n) * 8);
    for (int i = 0; i < n; ++i) {
        // The byte 0xA0 (10100000) becomes 0, 255, 0 and then five times 255.
        for (int bit = 0; bit < 8; ++bit)
            expanded[size_t(i) * 8 + size_t(bit)] = (data[i] & (0x80 >> bit)) ? 0 : 255;
    }
    return expanded;
}

void CSaneLineAssembler::BgrToRgb(unsigned char* data, int n)
{
    // The swap is its own inverse, so it serves both directions. An incomplete group at the end
    // stays as it is: with n = 8, bytes 6 and 7 are not touched.
    for (int i = 0; i + 2 < n; i += 3)
        std::swap(data[i], data[i + 2]);
}

std::vector<unsigned char> CSaneLineAssembler::SixteenToEight(const unsigned char* data, int n)
{
    std::vector<unsigned char> narrowed(size_t(n) / 2);
    for (size_t i = 0; i < narrowed.size(); ++i) {
        uint16_t sample;
        // memcpy reads the sample without requiring the data to be aligned for 16 bits. A sample
        // of 0xABCD becomes 0xAB.
        std::memcpy(&sample, data + i * 2, sizeof(sample));
        narrowed[i] = static_cast<unsigned char>(sample >> 8);
    }
    return narrowed;
}
