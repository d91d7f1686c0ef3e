#pragma once

#include <string>

// The rows of the steps that turn stack sheets upright and darken faint ink, beside a
// peer pipeline: Tesseract's own command line (`tesseract --psm 0`) for the orientation,
// OpenCV's adaptive threshold for faint and tinted pages; with the quality each reaches.
namespace PageStepsBench {

// Rendered letters turned 0, 90, 180 and 270 degrees (A4 upside down, A5 landscape on
// its side), `seeds` of each, and sheets without text; page files go to `folder`.
void MeasureUpright(int seeds, const std::string& folder);
// Faint, tinted and black-on-white A4 pages at 200 dpi, after a 50 % threshold.
void MeasureDarkening(int runs);
// Both steps on one A4 page at 200 dpi; page files go to `folder`.
void MeasureBothSteps(int runs, const std::string& folder);

} // namespace PageStepsBench
