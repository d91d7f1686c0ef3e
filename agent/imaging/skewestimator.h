#pragma once

#include <optional>

class CPageMarks;

// Measures the skew of a sheet's text lines from its letter-sized marks: the angle at
// which the letters' feet gather into the fewest, fullest rows (a projection profile,
// searched coarse to fine).
class CSkewEstimator
{
public:
    // Degrees by which the lines fall to the right (image rows grow along them), within
    // ±kLargestDegrees; nothing when the marks form no text lines (a photo, a drawing,
    // a nearly empty sheet).
    static std::optional<double> Measure(const CPageMarks& marks);

    static constexpr double kLargestDegrees = 12.0;
};
