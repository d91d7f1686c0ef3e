#include "sanelineassembler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

#include "zemkologger.h"

namespace {

int ChannelCount(const SANE_Parameters& parameters)
{
    return parameters.format == SANE_FRAME_RGB ? 3 : 1;
}

// Bytes a line needs at least: pixels × channels × depth bits, rounded up to whole bytes.
size_t NeededLineBytes(const SANE_Parameters& parameters)
{
    const size_t bits = size_t(parameters.pixels_per_line) * size_t(ChannelCount(parameters)) *
                        size_t(parameters.depth);
    return (bits + 7) / 8;
}

// 8-bit samples of one image row.
size_t RowSamples(const SANE_Parameters& parameters)
{
    return size_t(parameters.pixels_per_line) * size_t(ChannelCount(parameters));
}

bool Refuse(const SANE_Parameters& parameters, const char* reason)
{
    zmkLog(LogError, "Frame refused (%s): bytes_per_line = %i, pixels_per_line = %i, lines = %i, depth = %i, format = %i",
           reason, parameters.bytes_per_line, parameters.pixels_per_line, parameters.lines, parameters.depth,
           int(parameters.format));
    return false;
}

} // namespace

CSaneLineAssembler::CSaneLineAssembler(const SANE_Parameters& parameters, int bufferLines, size_t maxSamples)
    : m_parameters(parameters),
      m_bValid(bufferLines > 0 && CheckFrame(parameters, maxSamples)),
      m_nMaxRows(m_bValid ? maxSamples / RowSamples(parameters) : 0),
      m_buffer(m_bValid ? size_t(parameters.bytes_per_line) * size_t(bufferLines) : 0, 0),
      m_image(m_bValid ? parameters.pixels_per_line : 0, ChannelCount(parameters))
{
    if (m_bValid && parameters.lines > 0)
        m_image.Reserve(parameters.lines);
}

bool CSaneLineAssembler::CheckFrame(const SANE_Parameters& parameters, size_t maxSamples)
{
    if (parameters.format != SANE_FRAME_GRAY && parameters.format != SANE_FRAME_RGB)
        return Refuse(parameters, "format");
    if (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16)
        return Refuse(parameters, "depth");
    if (parameters.pixels_per_line <= 0 || parameters.bytes_per_line <= 0)
        return Refuse(parameters, "empty line");
    // -1 is SANE's unknown height; every other count must be real.
    if (parameters.lines == 0 || parameters.lines < -1)
        return Refuse(parameters, "line count");
    if (size_t(parameters.bytes_per_line) > kMaxLineBytes)
        return Refuse(parameters, "line too long");
    if (size_t(parameters.bytes_per_line) < NeededLineBytes(parameters))
        return Refuse(parameters, "line shorter than its pixels");
    if (parameters.depth == 16 && parameters.bytes_per_line % 2 != 0)
        return Refuse(parameters, "odd line of 16-bit samples");
    const size_t rowSamples = RowSamples(parameters);
    if (rowSamples > maxSamples)
        return Refuse(parameters, "line beyond the page cap");
    if (parameters.lines > 0 && size_t(parameters.lines) > maxSamples / rowSamples)
        return Refuse(parameters, "page beyond the page cap");
    return true;
}

SANE_Status CSaneLineAssembler::Read(SANE_Handle device, SANE_Int* received)
{
    *received = 0;
    if (!m_bValid)
        return SANE_STATUS_NO_MEM;
    const size_t lineBytes = size_t(m_parameters.bytes_per_line);
    const size_t size = m_buffer.size();
    const SANE_Int room = SANE_Int(size - m_nPending);
    const SANE_Status status = sane_read(device, m_buffer.data() + m_nPending, room, received);
    if (*received <= 0)
        return status;
    // A device must not claim more than it was offered.
    if (*received > room) {
        zmkLog(LogError, "sane_read delivered %i bytes into %i", *received, room);
        return SANE_STATUS_IO_ERROR;
    }

    const size_t total = m_nPending + size_t(*received);
    const size_t lines = total / lineBytes;
    if (lines > 0 && !AddCompleteLines(m_buffer.data(), lines))
        return SANE_STATUS_NO_MEM;
    const size_t rest = total % lineBytes;
    std::memmove(m_buffer.data(), m_buffer.data() + total - rest, rest);
    std::memset(m_buffer.data() + rest, 0, size - rest);
    m_nPending = rest;
    return status;
}

SANE_Status CSaneLineAssembler::Add(std::vector<unsigned char>& data)
{
    if (!m_bValid)
        return SANE_STATUS_NO_MEM;
    // The frame's end often comes without bytes.
    if (data.empty())
        return SANE_STATUS_GOOD;
    const size_t lineBytes = size_t(m_parameters.bytes_per_line);
    size_t used = 0;
    // A line begun in an earlier piece is completed first.
    if (m_nPending > 0) {
        used = std::min(lineBytes - m_nPending, data.size());
        std::memcpy(m_buffer.data() + m_nPending, data.data(), used);
        m_nPending += used;
        if (m_nPending < lineBytes)
            return SANE_STATUS_GOOD;
        m_nPending = 0;
        if (!AddCompleteLines(m_buffer.data(), 1))
            return SANE_STATUS_NO_MEM;
    }
    const size_t lines = (data.size() - used) / lineBytes;
    if (lines > 0 && !AddCompleteLines(data.data() + used, lines))
        return SANE_STATUS_NO_MEM;
    used += lines * lineBytes;
    m_nPending = data.size() - used;
    std::memcpy(m_buffer.data(), data.data() + used, m_nPending);
    return SANE_STATUS_GOOD;
}

bool CSaneLineAssembler::AddCompleteLines(unsigned char* data, size_t lines)
{
    if (size_t(m_image.Rows()) + lines > m_nMaxRows) {
        zmkLog(LogError, "Frame exceeds %zu samples without ending; reading stopped", m_nMaxRows * RowSamples(m_parameters));
        return false;
    }
    const size_t bytes = lines * size_t(m_parameters.bytes_per_line);
    std::vector<unsigned char> converted;
    size_t stride = size_t(m_parameters.bytes_per_line);
    if (m_parameters.depth == 1) {
        converted = ExpandSingleDeapth(data, int(bytes));
        stride *= 8;
    } else if (m_parameters.depth == 16) {
        converted = SixteenToEight(data, int(bytes));
        stride /= 2;
    }
    unsigned char* samples = converted.empty() ? data : converted.data();
    if (ChannelCount(m_parameters) == 3) {
        // OpenCV keeps colour samples in blue-green-red order; swap per line so
        // that padding at a line's end never shifts the groups.
        for (size_t line = 0; line < lines; ++line)
            BgrToRgb(samples + line * stride, m_parameters.pixels_per_line * 3);
    }
    m_image.AddLines(samples, int(lines), stride);
    return true;
}

bool CSaneLineAssembler::Encode(const std::string& extension, std::vector<unsigned char>& bytes) const
{
    const cv::Mat image = m_image.Image();
    return !image.empty() && cv::imencode(extension, image, bytes);
}

std::vector<unsigned char> CSaneLineAssembler::ExpandSingleDeapth(const unsigned char* data, int n)
{
    const size_t count = n > 0 ? size_t(n) : 0;
    std::vector<unsigned char> expanded(count * 8);
    for (size_t i = 0; i < count; ++i) {
        for (size_t bit = 0; bit < 8; ++bit)
            expanded[i * 8 + bit] = (data[i] & (0x80 >> bit)) ? 0 : 255;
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
    std::vector<unsigned char> narrowed(n > 0 ? size_t(n) / 2 : 0);
    for (size_t i = 0; i < narrowed.size(); ++i) {
        uint16_t sample;
        std::memcpy(&sample, data + i * 2, sizeof(sample));
        narrowed[i] = static_cast<unsigned char>(sample >> 8);
    }
    return narrowed;
}
