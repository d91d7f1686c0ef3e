#include "orientationdetector.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>
#include <tesseract/baseapi.h>

#include "pagemarks.h"
#include "zemkologger.h"

namespace {

// Tesseract tells the orientation of 10 pt text reliably from about 150 dpi on.
constexpr int kAnalysisDpi = 150;
// Below this many letter-sized marks Tesseract has too few letters to compare.
constexpr size_t kLeastLetters = 60;
constexpr double kSmallestLetterMm = 1.0;
constexpr double kLargestLetterMm = 8.0;
// Tesseract's confidence for a page of text is 10 and more; a guess on a few words or
// on shapes that are not letters stays far below.
constexpr float kLeastConfidence = 6.0f;

size_t LetterCount(const CPageMarks& marks)
{
    const double smallest = kSmallestLetterMm * marks.PixelsPerMm();
    const double largest = kLargestLetterMm * marks.PixelsPerMm();
    return static_cast<size_t>(std::count_if(marks.Boxes().begin(), marks.Boxes().end(), [&](const cv::Rect& box) {
        const int side = std::max(box.width, box.height);
        return side >= smallest && side <= largest;
    }));
}

cv::Mat ReducedGray(const cv::Mat& sheet, int dpi)
{
    cv::Mat gray = sheet;
    const double scale = std::min(1.0, static_cast<double>(kAnalysisDpi) / dpi);
    if (scale < 1.0)
        cv::resize(sheet, gray, cv::Size(), scale, scale, cv::INTER_AREA);
    if (gray.channels() > 1)
        cv::cvtColor(gray, gray, gray.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return gray;
}

} // namespace

COrientationDetector::COrientationDetector() = default;
COrientationDetector::~COrientationDetector()
{
    if (m_api)
        m_api->End();
}

bool COrientationDetector::Ready()
{
    if (m_api || m_failed)
        return !m_failed;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(ZEMKO_TESSDATA_DIR, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        zmkLog(LogFailedStep, "orientation data not found in %s: sheets stay as read", ZEMKO_TESSDATA_DIR);
        m_failed = true;
        return false;
    }
    api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    // Tesseract's own chatter ("Too few characters") belongs in no log of ours.
    api->SetVariable("debug_file", "/dev/null");
    m_api = std::move(api);
    return true;
}

int COrientationDetector::QuarterTurnsToUpright(const cv::Mat& gray, int dpi)
{
    CV_Assert(gray.type() == CV_8UC1);
    if (!Ready())
        return -1;
    m_api->SetVariable("user_defined_dpi", std::to_string(dpi).c_str());
    m_api->SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool found = m_api->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    m_api->Clear();
    zmkLog(LogTrace, "orientation %d degrees, confidence %.1f", found ? degrees : -1, found ? confidence : 0.0f);
    if (!found || confidence < kLeastConfidence)
        return -1;
    // Tesseract names the clockwise turn the text has undergone; undoing it takes the rest of a full turn.
    return (4 - degrees / 90) % 4;
}

bool COrientationDetector::TurnUpright(cv::Mat& sheet, int dpi, const CPageMarks& marks)
{
    if (LetterCount(marks) < kLeastLetters)
        return false;
    const cv::Mat reduced = ReducedGray(sheet, dpi);
    const int quarters = QuarterTurnsToUpright(reduced, std::min(dpi, kAnalysisDpi));
    if (quarters <= 0)
        return false;
    static const cv::RotateFlags kTurns[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    cv::Mat upright;
    cv::rotate(sheet, upright, kTurns[quarters - 1]);
    sheet = upright;
    return true;
}
