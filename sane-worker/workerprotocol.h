#pragma once

#include <cstddef>
#include <cstdint>

// What the agent and zemko-sane-worker say to each other over their socket pair. Every
// command gets exactly one answer carrying a status (SANE's codes); the worker speaks first, once,
// with the answer of its sane_init.
enum class WorkerCommand : uint32_t {
    Hello = 1,   // worker -> agent: status of sane_init, payload: version code, then SANE's status texts by code
    List,        // payload: none -> count, then name, vendor, model per device
    Open,        // payload: device name -> source count, names, current source
    Configure,   // payload: scan flag, area (left, top, width, height in %), source -> resolution
    Start,       // payload: none -> the frame's parameters (format, last frame, bytes per line, pixels, lines, depth)
    Read,        // payload: none -> frame bytes; status EOF ends the frame
    Cancel,      // payload: none
    Close,       // payload: none
};

namespace WorkerProtocol {
// Frame data crosses in chunks of up to this many bytes.
constexpr size_t kChunkBytes = size_t(1) << 20;
// A chunk goes out once it has waited this long for the rest, so slow devices still answer.
constexpr int kChunkWaitMs = 500;
// No message of either side is larger than this (a chunk with its header is).
constexpr size_t kMaxPayload = kChunkBytes + 4096;
// The worker's socket, as the agent hands it over.
constexpr int kSocketFd = 3;
// A listing names at most this many devices; longer vendor and model texts are cut to
// kMaxDeviceText bytes, and a device whose name is longer than kMaxDeviceName is left out
// (a cut name would open nothing), so that every listing fits in one message.
constexpr int kMaxDevices = 256;
constexpr size_t kMaxDeviceName = 1024;
constexpr size_t kMaxDeviceText = 256;
static_assert(sizeof(int32_t) + kMaxDevices * (3 * sizeof(int32_t) + kMaxDeviceName + 2 * kMaxDeviceText) <= kMaxPayload,
              "a listing fits in a message");
} // namespace WorkerProtocol
