#pragma once

#include <opencv2/core.hpp>

// Renders A4 sheets as a scanner reads them, with known content, at any resolution:
// paper with grain and noise, text in point sizes, strokes, specks, bleed-through and
// photo-like pictures. Gray sheets are CV_8UC1, colour sheets CV_8UC3 (BGR).
class SheetPainter
{
public:
    SheetPainter(int dpi, bool colour, uint64_t seed = 1);

    int Dpi() const { return m_dpi; }
    double PixelsPerMm() const;
    int Px(double mm) const;

    // Slightly off-white paper with grain and sensor noise.
    cv::Mat Paper();
    // The same at another paper level and size (millimetres, width x height).
    cv::Mat Paper(int level, cv::Size2d mm);
    // Paper with dark specks of at most 0.4 mm.
    cv::Mat PaperWithSpecks(int count);
    // Paper under the mirrored print of a text page from its other side at 10 % contrast.
    cv::Mat BleedThrough();
    // Paper with one short line of 9 pt text.
    cv::Mat OneLineOfText();
    // Paper with one pen stroke as a signature.
    cv::Mat Signature();
    // Paper with a round red stamp and its text.
    cv::Mat Stamp();
    // A page of text lines in 10 pt with two 5 mm discs on one row above them, which
    // tell the page's angle independently of the text (see DiscAngle).
    cv::Mat TextPageWithDiscs();
    // Gradients and shapes, no text.
    cv::Mat Photo();
    // Letters strewn over the sheet at random, in no lines (like a map's labels or confetti).
    cv::Mat StrewnLetters();

    // A letter set in Debian's DejaVu fonts (sans, serif, mono; 10 to 12 pt, one font and
    // size per paragraph): text at gray `ink` on paper at gray `paper`, on a sheet of
    // `mm`, upright. `strokes`, when given, receives where the glyphs cover at least half
    // a pixel (255), as the renderer drew them before any paper or noise.
    cv::Mat Letter(cv::Size2d mm, int paper, int ink, cv::Mat* strokes = nullptr);
    static cv::Size2d A4() { return {210, 297}; }
    static cv::Size2d A5Landscape() { return {210, 148}; }
    // The same size, type and pixels.
    static bool Identical(const cv::Mat& a, const cv::Mat& b);
    // Turned by quarter turns clockwise (1: 90 degrees, 2: 180 degrees, 3: 270 degrees).
    static cv::Mat QuarterTurned(const cv::Mat& sheet, int quarters);

    // The sheet turned by `degrees` about its centre (lines then fall to the right for
    // positive angles), corners white, size kept.
    static cv::Mat Turned(const cv::Mat& sheet, double degrees);
    // The angle of the line through the two discs of TextPageWithDiscs, in degrees
    // (positive when it falls to the right); NaN when the discs are not found.
    double DiscAngle(const cv::Mat& sheet) const;

private:
    void Text(cv::Mat& sheet, const std::string& text, cv::Point origin, double points, cv::Scalar ink) const;
    void TextLines(cv::Mat& sheet, double points);
    void AddNoise(cv::Mat& sheet);
    // White-on-black coverage of the letter's glyphs (CV_8UC1).
    cv::Mat LetterCoverage(cv::Size size);
    cv::Scalar Gray(int level) const;

    int m_dpi;
    bool m_colour;
    cv::RNG m_rng;
};
