#pragma once

#include <memory>
#include <opencv2/core.hpp>

class COrientationWorker;
class CPageMarks;

// Turns a sheet fed the wrong way round so that its text stands upright, by Tesseract's
// orientation detection on a copy reduced to about 150 dpi. A sheet with too little
// text (a photo, a drawing, a nearly empty form) and a detection of low confidence
// leave the sheet as read. Tesseract runs in zemko-orientation-worker, started at the
// first sheet that needs it and ended with the detector; a worker that fails leaves this
// and every later sheet as read. One detector serves one thread.
class COrientationDetector
{
public:
    COrientationDetector();
    ~COrientationDetector();
    COrientationDetector(const COrientationDetector&) = delete;
    COrientationDetector& operator=(const COrientationDetector&) = delete;

    // True when `sheet` (8-bit gray, BGR or BGRA at `dpi`) was turned; a quarter turn
    // swaps its width and height. `marks`: the sheet's own.
    bool TurnUpright(cv::Mat& sheet, int dpi, const CPageMarks& marks);

private:
    bool Ready();
    // Clockwise quarter turns that bring the text of `gray` (8-bit, one channel, about
    // 150 dpi) upright: 0 to 3, or -1 when Tesseract is unsure or finds too little text.
    int QuarterTurnsToUpright(const cv::Mat& gray, int dpi);

    std::unique_ptr<COrientationWorker> m_worker;
    bool m_failed = false;
};
