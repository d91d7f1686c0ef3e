#include "skewestimator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pagemarks.h"

namespace {

// Letters of 6 to 20 pt; taller or wider marks are pictures, rules or frames.
constexpr double kLetterLowestMm = 1.0;
constexpr double kLetterHighestMm = 8.0;
constexpr double kLetterWidestMm = 12.0;
// Fewer letters than this make no line worth measuring.
constexpr size_t kFewestLetters = 30;
// At the lines' angle the letters' feet crowd rows this many times fuller (sum of
// squared row counts) than on average over all angles; scattered marks do not.
constexpr double kLineEvidence = 3.0;

constexpr double kPi = 3.14159265358979323846;

struct Foot {
    float x;
    float y;
};

// One pass of the search: angles `center` ± `span` in `step`s, feet binned in rows of `rowMm`.
struct Pass {
    double span;
    double step;
    double rowMm;
};

constexpr Pass kCoarse{CSkewEstimator::kLargestDegrees, 0.5, 1.5};
constexpr Pass kMiddle{0.6, 0.1, 0.4};
constexpr Pass kFine{0.12, 0.02, 0.13};

std::vector<Foot> LetterFeet(const CPageMarks& marks)
{
    const double mm = marks.PixelsPerMm();
    std::vector<Foot> feet;
    for (const cv::Rect& box : marks.Boxes()) {
        if (box.height >= kLetterLowestMm * mm && box.height <= kLetterHighestMm * mm &&
            box.width <= kLetterWidestMm * mm)
            feet.push_back({box.x + box.width * 0.5f, static_cast<float>(box.y + box.height)});
    }
    return feet;
}

class Profile
{
public:
    explicit Profile(const std::vector<Foot>& feet) : m_feet(feet)
    {
        for (const Foot& foot : feet) {
            m_width = std::max(m_width, foot.x);
            m_height = std::max(m_height, foot.y);
        }
    }

    // Sum of the squared counts of feet per row of `row` pixels along lines at `degrees`.
    // A foot is shared between the two nearest rows, so the score changes smoothly
    // with the angle and its peak can be placed between the angles tried.
    double Score(double degrees, double row)
    {
        const double slope = std::tan(degrees * kPi / 180.0);
        const double lift = m_width * std::abs(slope);
        m_rows.assign(static_cast<size_t>((m_height + 2 * lift) / row) + 3, 0);
        for (const Foot& foot : m_feet) {
            const double at = (foot.y - foot.x * slope + lift) / row;
            const size_t index = static_cast<size_t>(at);
            const double share = at - static_cast<double>(index);
            m_rows[index] += 1 - share;
            m_rows[index + 1] += share;
        }
        double score = 0;
        for (double count : m_rows)
            score += count * count;
        return score;
    }

private:
    const std::vector<Foot>& m_feet;
    float m_width = 0;
    float m_height = 0;
    std::vector<double> m_rows;
};

struct Best {
    double degrees;
    double score;
};

// The best angle of one pass, refined between its neighbours by a parabola.
Best Search(Profile& profile, double center, const Pass& pass, double pixelsPerMm)
{
    const double row = std::max(1.0, pass.rowMm * pixelsPerMm);
    const int steps = static_cast<int>(std::lround(pass.span / pass.step));
    std::vector<double> scores;
    for (int i = -steps; i <= steps; ++i)
        scores.push_back(profile.Score(center + i * pass.step, row));
    const size_t top = static_cast<size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
    double offset = 0;
    if (top > 0 && top + 1 < scores.size()) {
        const double bend = scores[top - 1] - 2 * scores[top] + scores[top + 1];
        if (bend < 0)
            offset = 0.5 * (scores[top - 1] - scores[top + 1]) / bend;
    }
    return {center + (static_cast<double>(top) - steps + offset) * pass.step, scores[top]};
}

// The average score over all angles of the coarse pass, in the fine pass's rows.
double AverageScore(Profile& profile, double pixelsPerMm)
{
    const double row = std::max(1.0, kFine.rowMm * pixelsPerMm);
    const int steps = static_cast<int>(std::lround(kCoarse.span / kCoarse.step));
    double sum = 0;
    for (int i = -steps; i <= steps; ++i)
        sum += profile.Score(i * kCoarse.step, row);
    return sum / (2 * steps + 1);
}

} // namespace

std::optional<double> CSkewEstimator::Measure(const CPageMarks& marks)
{
    const std::vector<Foot> feet = LetterFeet(marks);
    if (feet.size() < kFewestLetters)
        return std::nullopt;
    const double mm = marks.PixelsPerMm();
    Profile profile(feet);
    double degrees = Search(profile, 0, kCoarse, mm).degrees;
    degrees = Search(profile, degrees, kMiddle, mm).degrees;
    const Best fine = Search(profile, degrees, kFine, mm);
    if (fine.score < kLineEvidence * AverageScore(profile, mm))
        return std::nullopt;
    return std::clamp(fine.degrees, -kLargestDegrees, kLargestDegrees);
}
