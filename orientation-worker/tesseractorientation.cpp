#include "tesseractorientation.h"

#include <string>
#include <tesseract/baseapi.h>

#include "orientationprotocol.h"
#include "zemkologger.h"

namespace {

// Tesseract's confidence for a page of text is 10 and more; a guess on a few words or
// on shapes that are not letters stays far below.
constexpr float kLeastConfidence = 6.0f;

} // namespace

CTesseractOrientation::CTesseractOrientation() = default;
CTesseractOrientation::~CTesseractOrientation()
{
    if (m_api)
        m_api->End();
}

bool CTesseractOrientation::Ready()
{
    if (m_api || m_failed)
        return !m_failed;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(ZEMKO_TESSDATA_DIR, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        zmkLog(LogFailedStep, "orientation data not found in %s", ZEMKO_TESSDATA_DIR);
        m_failed = true;
        return false;
    }
    api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    // Tesseract's own chatter ("Too few characters") belongs in no log of ours.
    api->SetVariable("debug_file", "/dev/null");
    m_api = std::move(api);
    return true;
}

int32_t CTesseractOrientation::QuarterTurnsToUpright(const unsigned char* gray, int width, int height, int dpi)
{
    if (!Ready())
        return OrientationProtocol::kNoModel;
    m_api->SetVariable("user_defined_dpi", std::to_string(dpi).c_str());
    m_api->SetImage(gray, width, height, 1, width);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool found = m_api->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    m_api->Clear();
    zmkLog(LogTrace, "orientation %d degrees, confidence %.1f", found ? degrees : -1, found ? confidence : 0.0f);
    if (!found || confidence < kLeastConfidence)
        return OrientationProtocol::kUnsure;
    // Tesseract names the clockwise turn the text has undergone; undoing it takes the rest of a full turn.
    return (4 - degrees / 90) % 4;
}
