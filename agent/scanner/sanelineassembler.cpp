#include "sanelineassembler.h"

#include <cstdint>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

namespace {

int ChannelCount(const SANE_Parameters& parameters)
{
    return parameters.format == SANE_FRAME_RGB ? 3 : 1;
}

} // namespace

CSaneLineAssembler::CSaneLineAssembler(const SANE_Parameters& parameters, int bufferLines)
    : m_parameters(parameters),
      m_buffer(size_t(parameters.bytes_per_line) * size_t(bufferLines), 0),
      m_image(parameters.pixels_per_line, ChannelCount(parameters))
{
}

SANE_Status CSaneLineAssembler::Read(SANE_Handle device, SANE_Int* received)
{
    const int lineBytes = m_parameters.bytes_per_line;
    const int size = int(m_buffer.size());
    *received = 0;
    const SANE_Status status = sane_read(device, m_buffer.data() + m_nPending, size - m_nPending, received);
    if (*received <= 0 || lineBytes <= 0)
        return status;

    const int total = m_nPending + *received;
    const int lines = total / lineBytes;
    if (lines > 0)
        AddCompleteLines(m_buffer.data(), lines);
    const int rest = total % lineBytes;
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
    if (m_parameters.depth == 1) {
        converted = ExpandSingleDeapth(data, bytes);
        stride *= 8;
    } else if (m_parameters.depth == 16) {
        converted = SixteenToEight(data, bytes);
        stride /= 2;
    }
    unsigned char* samples = converted.empty() ? data : converted.data();
    if (ChannelCount(m_parameters) == 3) {
        // OpenCV keeps colour samples in blue-green-red order; swap per line so
        // that padding at a line's end never shifts the groups.
        for (int line = 0; line < lines; ++line)
            BgrToRgb(samples + size_t(line) * stride, m_parameters.pixels_per_line * 3);
    }
    m_image.AddLines(samples, lines, stride);
}

bool CSaneLineAssembler::Encode(const std::string& extension, std::vector<unsigned char>& bytes) const
{
    const cv::Mat image = m_image.Image();
    return !image.empty() && cv::imencode(extension, image, bytes);
}

std::vector<unsigned char> CSaneLineAssembler::ExpandSingleDeapth(const unsigned char* data, int n)
{
    std::vector<unsigned char> expanded(size_t(n) * 8);
    for (int i = 0; i < n; ++i) {
        for (int bit = 0; bit < 8; ++bit)
            expanded[size_t(i) * 8 + size_t(bit)] = (data[i] & (0x80 >> bit)) ? 0 : 255;
    }
    return expanded;
}

void CSaneLineAssembler::BgrToRgb(unsigned char* data, int n)
{
    for (int i = 0; i + 2 < n; i += 3)
        std::swap(data[i], data[i + 2]);
}

std::vector<unsigned char> CSaneLineAssembler::SixteenToEight(const unsigned char* data, int n)
{
    std::vector<unsigned char> narrowed(size_t(n) / 2);
    for (size_t i = 0; i < narrowed.size(); ++i) {
        uint16_t sample;
        std::memcpy(&sample, data + i * 2, sizeof(sample));
        narrowed[i] = static_cast<unsigned char>(sample >> 8);
    }
    return narrowed;
}
