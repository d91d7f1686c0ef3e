// Frames as a scanner may describe them, with data arriving in pieces of any size, through
// the agent's line assembly into a page image. The input starts with the frame parameters
// and the buffer's line count; then each piece takes one byte as its length and that many
// bytes of data, until the data ends.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sanelineassembler.h"
#include "zemkologger.h"

namespace {

struct Device {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Six parameter fields and the buffer's line count.
constexpr size_t kHeaderSize = 6 * sizeof(int32_t) + 1;

template <typename Value>
Value Take(const uint8_t*& data)
{
    Value value;
    memcpy(&value, data, sizeof(value));
    data += sizeof(value);
    return value;
}

} // namespace

// The next piece of the frame as the worker would hand it over; empty at the data's end.
std::vector<unsigned char> NextPiece(Device& device)
{
    if (device.at >= device.size)
        return {};
    const size_t wanted = device.data[device.at++];
    const size_t given = std::min(wanted, device.size - device.at);
    std::vector<unsigned char> piece(device.data + device.at, device.data + device.at + given);
    device.at += given;
    return piece;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZemkoLogger::SetLogLevel(LogOff);
    if (size < kHeaderSize)
        return 0;
    const uint8_t* at = data;
    CFrameParameters parameters;
    // Any value of three bits, formats the agent does not take among them.
    parameters.format = FrameFormat(Take<int32_t>(at) & 7);
    parameters.lastFrame = Take<int32_t>(at) != 0;
    parameters.bytesPerLine = Take<int32_t>(at);
    parameters.pixelsPerLine = Take<int32_t>(at);
    parameters.lines = Take<int32_t>(at);
    parameters.depth = Take<int32_t>(at);
    const int bufferLines = 1 + Take<uint8_t>(at) % 100;
    // The scanner goes on only with frames of a format it knows and sizes it accepts.
    if (!CSaneLineAssembler::CheckFrame(parameters))
        return 0;

    Device device{at, size - kHeaderSize, 0};
    CSaneLineAssembler lines(parameters, bufferLines);
    ScanStatus status = ScanStatus::Good;
    while (status == ScanStatus::Good && device.at < device.size) {
        std::vector<unsigned char> piece = NextPiece(device);
        status = lines.Add(piece);
    }
    // Rows only come from whole lines of data, and never more than the frame announced.
    const cv::Mat image = lines.Image().Image();
    if (!image.empty() && size_t(image.rows) * size_t(parameters.bytesPerLine) > device.size)
        abort();
    if (parameters.lines > 0 && image.rows > parameters.lines)
        abort();
    return 0;
}
