#include "sanelineassembler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

#include "zemkologger.h"

namespace {

// Bytes a line needs at least: pixels × channels × depth bits, rounded up to whole bytes.
size_t NeededLineBytes(const CFrameParameters& parameters)
{
    const size_t bits = size_t(parameters.pixelsPerLine) * size_t(parameters.Channels()) *
                        size_t(parameters.depth);
    return (bits + 7) / 8;
}

// 8-bit samples of one image row.
size_t RowSamples(const CFrameParameters& parameters)
{
    return size_t(parameters.pixelsPerLine) * size_t(parameters.Channels());
}

bool Refuse(const CFrameParameters& parameters, const char* reason)
{
    zmkLog(LogError, "Frame refused (%s): bytesPerLine = %i, pixelsPerLine = %i, lines = %i, depth = %i, format = %i",
           reason, parameters.bytesPerLine, parameters.pixelsPerLine, parameters.lines, parameters.depth,
           int(parameters.format));
    return false;
}

} // namespace

CSaneLineAssembler::CSaneLineAssembler(const CFrameParameters& parameters, int bufferLines, size_t maxSamples)
    : m_parameters(parameters),
      m_bValid(bufferLines > 0 && CheckFrame(parameters, maxSamples)),
      m_nMaxRows(m_bValid ? maxSamples / RowSamples(parameters) : 0),
      m_buffer(m_bValid ? size_t(parameters.bytesPerLine) * size_t(bufferLines) : 0, 0),
      m_image(m_bValid ? parameters.pixelsPerLine : 0, parameters.Channels())
{
    if (m_bValid && parameters.lines > 0)
        m_image.Reserve(parameters.lines);
}

bool CSaneLineAssembler::CheckFrame(const CFrameParameters& parameters, size_t maxSamples)
{
    if (parameters.format != FrameFormat::Gray && parameters.format != FrameFormat::Rgb)
        return Refuse(parameters, "format");
    if (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16)
        return Refuse(parameters, "depth");
    if (parameters.pixelsPerLine <= 0 || parameters.bytesPerLine <= 0)
        return Refuse(parameters, "empty line");
    // -1 is the unknown height; every other count must be real.
    if (parameters.lines == 0 || parameters.lines < -1)
        return Refuse(parameters, "line count");
    if (size_t(parameters.bytesPerLine) > kMaxLineBytes)
        return Refuse(parameters, "line too long");
    if (size_t(parameters.bytesPerLine) < NeededLineBytes(parameters))
        return Refuse(parameters, "line shorter than its pixels");
    if (parameters.depth == 16 && parameters.bytesPerLine % 2 != 0)
        return Refuse(parameters, "odd line of 16-bit samples");
    const size_t rowSamples = RowSamples(parameters);
    if (rowSamples > maxSamples)
        return Refuse(parameters, "line beyond the page cap");
    if (parameters.lines > 0 && size_t(parameters.lines) > maxSamples / rowSamples)
        return Refuse(parameters, "page beyond the page cap");
    return true;
}

ScanStatus CSaneLineAssembler::Add(std::vector<unsigned char>& data)
{
    if (!m_bValid)
        return ScanStatus::NoMemory;
    // The frame's end often comes without bytes.
    if (data.empty())
        return ScanStatus::Good;
    const size_t lineBytes = size_t(m_parameters.bytesPerLine);
    size_t used = 0;
    // A line begun in an earlier piece is completed first.
    if (m_nPending > 0) {
        used = std::min(lineBytes - m_nPending, data.size());
        std::memcpy(m_buffer.data() + m_nPending, data.data(), used);
        m_nPending += used;
        if (m_nPending < lineBytes)
            return ScanStatus::Good;
        m_nPending = 0;
        if (!AddCompleteLines(m_buffer.data(), 1))
            return ScanStatus::NoMemory;
    }
    const size_t lines = (data.size() - used) / lineBytes;
    if (lines > 0 && !AddCompleteLines(data.data() + used, lines))
        return ScanStatus::NoMemory;
    used += lines * lineBytes;
    m_nPending = data.size() - used;
    std::memcpy(m_buffer.data(), data.data() + used, m_nPending);
    return ScanStatus::Good;
}

size_t CSaneLineAssembler::WithinHeight(size_t lines)
{
    if (m_parameters.lines < 0)
        return lines;
    const size_t room = size_t(m_parameters.lines) - std::min(size_t(m_parameters.lines), size_t(m_image.Rows()));
    if (lines <= room)
        return lines;
    if (m_nDropped == 0)
        zmkLog(LogFailedStep, "The device sends more than the %i lines it announced; the rest is left out",
               m_parameters.lines);
    m_nDropped += lines - room;
    return room;
}

bool CSaneLineAssembler::AddCompleteLines(unsigned char* data, size_t lines)
{
    lines = WithinHeight(lines);
    if (lines == 0)
        return true;
    if (size_t(m_image.Rows()) + lines > m_nMaxRows) {
        zmkLog(LogError, "Frame exceeds %zu samples without ending; reading stopped", m_nMaxRows * RowSamples(m_parameters));
        return false;
    }
    const size_t bytes = lines * size_t(m_parameters.bytesPerLine);
    std::vector<unsigned char> converted;
    size_t stride = size_t(m_parameters.bytesPerLine);
    if (m_parameters.depth == 1) {
        converted = ExpandSingleDeapth(data, int(bytes));
        stride *= 8;
    } else if (m_parameters.depth == 16) {
        converted = SixteenToEight(data, int(bytes));
        stride /= 2;
    }
    unsigned char* samples = converted.empty() ? data : converted.data();
    if (m_parameters.Channels() == 3) {
        // OpenCV keeps colour samples in blue-green-red order; swap per line so
        // that padding at a line's end never shifts the groups.
        for (size_t line = 0; line < lines; ++line)
            BgrToRgb(samples + line * stride, m_parameters.pixelsPerLine * 3);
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
