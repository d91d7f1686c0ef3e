#pragma once

#include <cstddef>
#include <cstdint>

// What the agent and zemko-orientation-worker say to each other over their socket pair: the
// agent sends a request (this header, then the page's gray pixels row by row, one byte each,
// no padding), the worker answers one 32-bit number. A request the worker refuses is answered
// kUnsure and ends the worker.
struct OrientationRequest {
    int32_t width;
    int32_t height;
    int32_t dpi;
    int32_t bytes;  // width * height, exactly
};

namespace OrientationProtocol {

// The worker's socket, as the agent hands it over.
constexpr int kSocketFd = 3;
// Tesseract tells the orientation of 10 pt text reliably from about 150 dpi on: pages are
// reduced to this resolution, and no page finer than it is accepted.
constexpr int32_t kAnalysisDpi = 150;
constexpr int32_t kLeastDpi = 10;
// A sheet 100 inches long at kAnalysisDpi; a page no larger than A0 by far.
constexpr int32_t kLongestSide = 15000;
constexpr int64_t kMostBytes = int64_t(64) << 20;

// Answers besides the clockwise quarter turns (0 to 3) that bring the text upright.
constexpr int32_t kUnsure = -1;    // too little text, or a detection of low confidence
constexpr int32_t kNoModel = -2;   // the orientation data cannot be loaded; the worker ends

// True for a request whose sizes fit together and within the bounds above.
bool Acceptable(const OrientationRequest& request);

} // namespace OrientationProtocol
