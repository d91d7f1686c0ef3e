/*
 * Checks a request's header so that the worker sizes its pixel buffer only from bounded numbers.
 */
#include "orientationprotocol.h"

namespace OrientationProtocol {

bool Acceptable(const OrientationRequest& request)
{
    const auto side = [](int32_t pixels) { return pixels >= 1 && pixels <= kLongestSide; };
    // Two sides of 15000 pass singly, but their 225000000 bytes exceed kMostBytes, 67108864.
    return side(request.width) && side(request.height) && request.dpi >= kLeastDpi && request.dpi <= kAnalysisDpi &&
           int64_t(request.width) * request.height == request.bytes && request.bytes <= kMostBytes;
}

} // namespace OrientationProtocol
