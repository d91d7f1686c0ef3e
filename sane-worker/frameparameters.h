#pragma once

#include <cstdint>

// How a frame's bytes are laid out, as the device announced it when the frame started.
// The numbers of the formats are SANE's (the worker checks that they match).
enum class FrameFormat : int32_t { Gray = 0, Rgb = 1, Red = 2, Green = 3, Blue = 4 };

struct CFrameParameters {
    FrameFormat format = FrameFormat::Gray;
    bool lastFrame = false;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    // -1: the device does not know the frame's height before it ends.
    int lines = 0;
    int depth = 0;

    int Channels() const { return format == FrameFormat::Rgb ? 3 : 1; }
};
