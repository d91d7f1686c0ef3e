#include "sheetpainter.h"

#include <cmath>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace {

constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
constexpr int kPaperLevel = 243;
constexpr int kInkLevel = 35;
constexpr double kDiscMm = 5.0;
const double kPi = std::acos(-1.0);

const char* const kWords[] = {"the", "fax", "page", "was", "sent", "from", "our", "office", "please",
                              "find", "attached", "invoice", "number", "and", "signed", "contract",
                              "for", "your", "records", "regards", "payment", "due", "within", "days"};

const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"};

cv::Mat ToGray(const cv::Mat& sheet)
{
    if (sheet.channels() == 1)
        return sheet;
    cv::Mat gray;
    cv::cvtColor(sheet, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

} // namespace

SheetPainter::SheetPainter(int dpi, bool colour, uint64_t seed) : m_dpi(dpi), m_colour(colour), m_rng(seed) {}

double SheetPainter::PixelsPerMm() const
{
    return m_dpi / 25.4;
}

int SheetPainter::Px(double mm) const
{
    return static_cast<int>(std::lround(mm * PixelsPerMm()));
}

cv::Scalar SheetPainter::Gray(int level) const
{
    return cv::Scalar::all(level);
}

cv::Mat SheetPainter::Paper()
{
    return Paper(kPaperLevel, A4());
}

cv::Mat SheetPainter::Paper(int paperLevel, cv::Size2d mm)
{
    const cv::Size size(Px(mm.width), Px(mm.height));
    const int type = m_colour ? CV_8UC3 : CV_8UC1;
    // Grain: blotches of a millimetre or so, a few levels deep.
    cv::Mat grain(size.height / 8 + 1, size.width / 8 + 1, CV_32FC1);
    m_rng.fill(grain, cv::RNG::NORMAL, 0, 3);
    cv::resize(grain, grain, size, 0, 0, cv::INTER_LINEAR);
    cv::Mat level;
    grain.convertTo(level, CV_8UC1, 1, paperLevel);
    cv::Mat paper;
    if (m_colour)
        cv::merge(std::vector<cv::Mat>{level - 4, level, level + 3}, paper);
    else
        paper = level;
    CV_Assert(paper.type() == type);
    return paper;
}

void SheetPainter::AddNoise(cv::Mat& sheet)
{
    cv::Mat noise(sheet.size(), CV_MAKETYPE(CV_16S, sheet.channels()));
    m_rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::Mat noisy;
    sheet.convertTo(noisy, noise.type());
    noisy += noise;
    noisy.convertTo(sheet, sheet.type());
}

void SheetPainter::Text(cv::Mat& sheet, const std::string& text, cv::Point origin, double points,
                        cv::Scalar ink) const
{
    // Hershey Simplex's capitals are 22 units high at scale 1; capitals are 0.7 em.
    const double capitalPx = 0.7 * points / 72.0 * m_dpi;
    const double scale = capitalPx / 22.0;
    const int stroke = std::max(1, static_cast<int>(std::lround(0.08 * points / 72.0 * m_dpi)));
    cv::putText(sheet, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, ink, stroke, cv::LINE_AA);
}

void SheetPainter::TextLines(cv::Mat& sheet, double points)
{
    const int lineStep = Px(points / 72.0 * 25.4 * 1.4);
    for (int y = Px(60); y < Px(kA4HeightMm - 25); y += lineStep) {
        std::string line;
        const int words = m_rng.uniform(9, 14);
        for (int w = 0; w < words; ++w)
            line += std::string(w ? " " : "") + kWords[m_rng.uniform(0, static_cast<int>(std::size(kWords)))];
        Text(sheet, line, cv::Point(Px(25), y), points, Gray(kInkLevel));
    }
}

cv::Mat SheetPainter::PaperWithSpecks(int count)
{
    cv::Mat sheet = Paper();
    for (int i = 0; i < count; ++i) {
        const cv::Point at(m_rng.uniform(0, sheet.cols), m_rng.uniform(0, sheet.rows));
        const int radius = std::max(1, static_cast<int>(m_rng.uniform(0.05, 0.2) * PixelsPerMm()));
        cv::circle(sheet, at, radius, Gray(m_rng.uniform(20, 90)), cv::FILLED, cv::LINE_AA);
    }
    AddNoise(sheet);
    return sheet;
}

cv::Mat SheetPainter::BleedThrough()
{
    cv::Mat other = Paper();
    other.setTo(cv::Scalar::all(255));
    TextLines(other, 11);
    cv::flip(other, other, 1);
    cv::Mat sheet = Paper();
    // 10 % of the other side's darkness shows through.
    cv::Mat shade;
    cv::subtract(cv::Scalar::all(255), other, shade);
    sheet -= shade * 0.1;
    AddNoise(sheet);
    return sheet;
}

cv::Mat SheetPainter::OneLineOfText()
{
    cv::Mat sheet = Paper();
    Text(sheet, "please call back", cv::Point(Px(60), Px(140)), 9, Gray(kInkLevel));
    AddNoise(sheet);
    return sheet;
}

cv::Mat SheetPainter::Signature()
{
    cv::Mat sheet = Paper();
    std::vector<cv::Point> stroke;
    for (double t = 0; t <= 1.0; t += 0.005) {
        const double x = 120 + 45 * t;
        const double y = 240 - 4 * std::sin(t * 5 * kPi) * (1 - t) - 3 * t;
        stroke.emplace_back(Px(x), Px(y));
    }
    cv::polylines(sheet, stroke, false, cv::Scalar(120, 60, 40), std::max(1, Px(0.35)), cv::LINE_AA);
    AddNoise(sheet);
    return sheet;
}

cv::Mat SheetPainter::Stamp()
{
    cv::Mat sheet = Paper();
    const cv::Point center(Px(150), Px(60));
    const cv::Scalar red(60, 50, 200);
    cv::circle(sheet, center, Px(14), red, std::max(1, Px(0.6)), cv::LINE_AA);
    Text(sheet, "PAID", center + cv::Point(-Px(8), Px(2)), 14, red);
    AddNoise(sheet);
    return sheet;
}

cv::Mat SheetPainter::TextPageWithDiscs()
{
    cv::Mat sheet = Paper();
    TextLines(sheet, 10);
    for (double x : {35.0, 175.0})
        cv::circle(sheet, cv::Point(Px(x), Px(40)), Px(kDiscMm / 2), Gray(kInkLevel), cv::FILLED, cv::LINE_AA);
    AddNoise(sheet);
    return sheet;
}

cv::Mat SheetPainter::Photo()
{
    cv::Mat sheet = Paper();
    const cv::Rect frame(Px(20), Px(30), Px(170), Px(120));
    for (int row = 0; row < frame.height; ++row)
        sheet.row(frame.y + row).colRange(frame.x, frame.x + frame.width) = Gray(60 + 150 * row / frame.height);
    cv::ellipse(sheet, cv::Point(Px(80), Px(90)), cv::Size(Px(35), Px(22)), 20, 0, 360, Gray(30), cv::FILLED);
    cv::rectangle(sheet, cv::Rect(Px(120), Px(60), Px(50), Px(70)), Gray(200), cv::FILLED);
    cv::circle(sheet, cv::Point(Px(105), Px(220)), Px(45), Gray(90), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(sheet, sheet, cv::Size(0, 0), PixelsPerMm());
    AddNoise(sheet);
    return sheet;
}

cv::Mat SheetPainter::StrewnLetters()
{
    cv::Mat sheet = Paper();
    for (int i = 0; i < 400; ++i) {
        const cv::Point at(Px(m_rng.uniform(20.0, 180.0)), Px(m_rng.uniform(20.0, 280.0)));
        Text(sheet, std::string(1, static_cast<char>('a' + m_rng.uniform(0, 26))), at, 10, Gray(kInkLevel));
    }
    AddNoise(sheet);
    return sheet;
}

cv::Mat SheetPainter::LetterCoverage(cv::Size size)
{
    // The renderer draws on colour images only.
    cv::Mat canvas(size, CV_8UC3, cv::Scalar::all(0));
    const int margin = Px(20);
    int y = Px(25);
    for (int paragraph = 0; y < size.height - margin; ++paragraph) {
        const cv::Ptr<cv::freetype::FreeType2> font = cv::freetype::createFreeType2();
        font->loadFontData(kFonts[paragraph % std::size(kFonts)], 0);
        const double points = 10 + paragraph % 3;
        const int em = static_cast<int>(std::lround(points / 72.0 * m_dpi));
        const int lines = m_rng.uniform(3, 7);
        for (int line = 0; line < lines && y < size.height - margin; ++line, y += em * 3 / 2) {
            std::string text;
            while (true) {
                const std::string word = kWords[m_rng.uniform(0, static_cast<int>(std::size(kWords)))];
                const std::string longer = text.empty() ? word : text + " " + word;
                if (font->getTextSize(longer, em, -1, nullptr).width > size.width - 2 * margin)
                    break;
                text = longer;
            }
            font->putText(canvas, text, cv::Point(margin, y), em, cv::Scalar::all(255), -1, cv::LINE_AA, true);
        }
        y += em;
    }
    return ToGray(canvas);
}

cv::Mat SheetPainter::Letter(cv::Size2d mm, int paper, int ink, cv::Mat* strokes)
{
    cv::Mat sheet = Paper(paper, mm);
    const cv::Mat coverage = LetterCoverage(sheet.size());
    if (strokes)
        *strokes = coverage >= 128;
    // Ink laid over the paper in proportion to each pixel's coverage.
    cv::Mat paperF, coverageF;
    sheet.convertTo(paperF, CV_32F);
    coverage.convertTo(coverageF, CV_32F, 1.0 / 255);
    if (sheet.channels() == 3)
        cv::cvtColor(coverageF, coverageF, cv::COLOR_GRAY2BGR);
    cv::Mat inked = paperF - coverageF.mul(paperF - cv::Scalar::all(ink));
    inked.convertTo(sheet, sheet.type());
    AddNoise(sheet);
    return sheet;
}

bool SheetPainter::Identical(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

cv::Mat SheetPainter::QuarterTurned(const cv::Mat& sheet, int quarters)
{
    static const cv::RotateFlags kTurns[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    if (quarters % 4 == 0)
        return sheet.clone();
    cv::Mat turned;
    cv::rotate(sheet, turned, kTurns[quarters % 4 - 1]);
    return turned;
}

cv::Mat SheetPainter::Turned(const cv::Mat& sheet, double degrees)
{
    const cv::Point2f center(0.5f * static_cast<float>(sheet.cols - 1), 0.5f * static_cast<float>(sheet.rows - 1));
    cv::Mat turned;
    cv::warpAffine(sheet, turned, cv::getRotationMatrix2D(center, -degrees, 1.0), sheet.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return turned;
}

double SheetPainter::DiscAngle(const cv::Mat& sheet) const
{
    cv::Mat ink = ToGray(sheet) < 128;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids);
    const double diameter = kDiscMm * PixelsPerMm();
    std::vector<cv::Point2d> discs;
    for (int label = 1; label < count; ++label) {
        const int* s = stats.ptr<int>(label);
        const double fill = s[cv::CC_STAT_AREA] / (diameter * diameter);
        if (std::abs(s[cv::CC_STAT_WIDTH] - diameter) < 3 && std::abs(s[cv::CC_STAT_HEIGHT] - diameter) < 3 &&
            fill > 0.7 && fill < 0.87)
            discs.emplace_back(centroids.at<double>(label, 0), centroids.at<double>(label, 1));
    }
    if (discs.size() != 2)
        return std::nan("");
    if (discs[0].x > discs[1].x)
        std::swap(discs[0], discs[1]);
    return std::atan2(discs[1].y - discs[0].y, discs[1].x - discs[0].x) * 180.0 / kPi;
}
