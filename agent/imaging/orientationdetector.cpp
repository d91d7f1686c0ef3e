#include "orientationdetector.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "orientationprotocol.h"
#include "orientationworker.h"
#include "pagemarks.h"

namespace {

constexpr int kAnalysisDpi = OrientationProtocol::kAnalysisDpi;
// Below this many letter-sized marks Tesseract has too few letters to compare.
constexpr size_t kLeastLetters = 60;
constexpr double kSmallestLetterMm = 1.0;
constexpr double kLargestLetterMm = 8.0;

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
COrientationDetector::~COrientationDetector() = default;

bool COrientationDetector::Ready()
{
    if (m_worker || m_failed)
        return !m_failed;
    m_worker = COrientationWorker::Start();
    m_failed = !m_worker;
    return !m_failed;
}

int COrientationDetector::QuarterTurnsToUpright(const cv::Mat& gray, int dpi)
{
    CV_Assert(gray.type() == CV_8UC1);
    if (!Ready())
        return -1;
    const std::optional<int> quarters = m_worker->QuarterTurnsToUpright(gray, dpi);
    if (quarters)
        return *quarters;
    // The worker has said why; the rest of the stack stays as read rather than wait again.
    m_worker.reset();
    m_failed = true;
    return -1;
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
