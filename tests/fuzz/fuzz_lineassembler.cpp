// Frames as a scanner may describe them, with data arriving in reads of any size, through
// the agent's line assembly into a page image. The input starts with the frame parameters
// and the buffer's line count; then each read takes one byte as its length and that many
// bytes of data, until the data ends the frame.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sane/sane.h>

#include "sanelineassembler.h"
#include "saneoptions.h"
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

// The device the agent reads from: this program's sane_read takes the place of the library's.
extern "C" SANE_Status sane_read(SANE_Handle handle, SANE_Byte* buffer, SANE_Int maximum, SANE_Int* length)
{
    auto* device = static_cast<Device*>(handle);
    *length = 0;
    if (device->at >= device->size)
        return SANE_STATUS_EOF;
    const size_t wanted = device->data[device->at++];
    const size_t given = std::min({wanted, device->size - device->at, size_t(std::max(maximum, 0))});
    memcpy(buffer, device->data + device->at, given);
    device->at += given;
    *length = SANE_Int(given);
    return SANE_STATUS_GOOD;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZemkoLogger::SetLogLevel(LogOff);
    if (size < kHeaderSize)
        return 0;
    const uint8_t* at = data;
    SANE_Parameters parameters{};
    // Any value a C++ SANE_Frame can hold: its range is that of three bits.
    parameters.format = SANE_Frame(Take<int32_t>(at) & 7);
    parameters.last_frame = Take<int32_t>(at);
    parameters.bytes_per_line = Take<int32_t>(at);
    parameters.pixels_per_line = Take<int32_t>(at);
    parameters.lines = Take<int32_t>(at);
    parameters.depth = Take<int32_t>(at);
    const int bufferLines = 1 + Take<uint8_t>(at) % 100;
    // The scanner goes on only with frames of a format it knows and sizes it accepts.
    if (!CSaneOptions::CheckSaneFormat(&parameters) || !CSaneLineAssembler::CheckFrame(parameters))
        return 0;

    Device device{at, size - kHeaderSize, 0};
    CSaneLineAssembler lines(parameters, bufferLines);
    SANE_Status status;
    SANE_Int received = 0;
    do {
        status = lines.Read(&device, &received);
    } while (status == SANE_STATUS_GOOD);
    // Rows only come from whole lines of data.
    const cv::Mat image = lines.Image().Image();
    if (!image.empty() && size_t(image.rows) * size_t(parameters.bytes_per_line) > device.size)
        abort();
    return 0;
}
