#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "filebytes.h"
#include "imageprocessor.h"
#include "matpeak.h"
#include "pngfacts.h"
#include "sheetpreparer.h"
#include "tempdir.h"

namespace {

class ImageProcessorTest : public ::testing::Test
{
protected:
    std::string Save(const cv::Mat& image, const std::string& name = "scan.png")
    {
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(cv::imwrite(path, image));
        return path;
    }

    cv::Mat Convert(const cv::Mat& image, int resolution)
    {
        EXPECT_TRUE(ConvertFile(Save(image), resolution));
        return cv::imread(Target(), cv::IMREAD_UNCHANGED);
    }

    // Converts a page file into Target(), which is written only on success.
    bool ConvertFile(const std::string& source, int resolution)
    {
        std::vector<unsigned char> fax;
        return CImageProcessor::ProcessGrayPng(ReadFileBytes(source), resolution, fax) &&
               WriteFileBytes(Target(), fax);
    }

    std::string Target() const { return m_dir.File("fax.png"); }

    TempDir m_dir;
};

// A colour page of one colour, quick to write and read at any size.
cv::Mat Page(int width, int height, cv::Scalar bgr = cv::Scalar(40, 180, 90))
{
    return cv::Mat(height, width, CV_8UC3, bgr);
}

int CountBelow(const cv::Mat& gray, int value)
{
    cv::Mat below = gray < value;
    return cv::countNonZero(below);
}

} // namespace

TEST_F(ImageProcessorTest, PagesOfEveryScanResolutionBecomeFaxPages)
{
    struct Case {
        int resolution;
        cv::Size input;
        cv::Size output;
        unsigned density;
    };
    const Case cases[] = {
        {200, {1654, 2339}, {1678, 2337}, 200},  // cropped to 1653 x 2337, padded
        {200, {1700, 2400}, {1678, 2337}, 200},
        {300, {2480, 3508}, {1678, 2373}, 203},  // cropped to 2479 x 3506, scaled, snapped
        {150, {1239, 1753}, {1678, 2373}, 203},  // scaled to 1676.78 x 2372.39, snapped
        {600, {4958, 7012}, {1678, 2373}, 203},
        {300, {2000, 3000}, {1678, 2030}, 203},  // scaled to 1353 x 2030, padded
        {203, {1678, 2373}, {1678, 2373}, 203},  // factor 1: neither cropped nor padded
        {203, {1000, 500}, {1678, 500}, 203},    // padded only; too short is left short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + " dpi " + std::to_string(c.input.width) + "x" +
                     std::to_string(c.input.height));
        ASSERT_TRUE(ConvertFile(Save(Page(c.input.width, c.input.height)),
                                                    c.resolution));
        const PngFacts facts = ReadPngFacts(Target());
        ASSERT_TRUE(facts.readable);
        EXPECT_EQ(facts.width, static_cast<unsigned>(c.output.width));
        EXPECT_EQ(facts.height, static_cast<unsigned>(c.output.height));
        EXPECT_EQ(facts.physX, c.density);
        EXPECT_EQ(facts.physY, c.density);
    }
}

TEST_F(ImageProcessorTest, TheFileIsAnEightBitGrayPngWithItsDensityAheadOfTheData)
{
    ASSERT_TRUE(ConvertFile(Save(Page(800, 600)), 300));
    const PngFacts facts = ReadPngFacts(Target());
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.colorType, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(facts.bitDepth, 8);
    EXPECT_EQ(facts.interlace, PNG_INTERLACE_NONE);
    ASSERT_TRUE(facts.hasPhys);
    EXPECT_EQ(facts.physUnit, PNG_RESOLUTION_UNKNOWN);
    const auto phys = std::find(facts.chunks.begin(), facts.chunks.end(), "pHYs");
    const auto idat = std::find(facts.chunks.begin(), facts.chunks.end(), "IDAT");
    ASSERT_NE(idat, facts.chunks.end());
    EXPECT_LT(phys, idat);
    // zlib marks run-length (and Huffman-only) streams with the lowest level flag.
    EXPECT_EQ(facts.firstIdatZlibLevel, 0);
}

TEST_F(ImageProcessorTest, RedAndBlueTakeTheirBt601Luma)
{
    cv::Mat image(1, 3, CV_8UC3);
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 255);  // red
    image.at<cv::Vec3b>(0, 1) = cv::Vec3b(255, 0, 0);  // blue
    image.at<cv::Vec3b>(0, 2) = cv::Vec3b(0, 255, 0);  // green
    const cv::Mat fax = Convert(image, 200);
    ASSERT_EQ(fax.type(), CV_8UC1);
    EXPECT_EQ(fax.at<uchar>(0, 0), 76);
    EXPECT_EQ(fax.at<uchar>(0, 1), 29);
    EXPECT_EQ(fax.at<uchar>(0, 2), 150);
    EXPECT_EQ(fax.at<uchar>(0, 3), 255);  // padding
}

TEST_F(ImageProcessorTest, CroppingCutsTheRightAndBottomAndPaddingIsWhite)
{
    // At 200 dpi the limits are 1653 x 2337: the black last column and rows must go.
    cv::Mat image = Page(1654, 2339, cv::Scalar(255, 255, 255));
    image.col(1653).setTo(cv::Scalar(0, 0, 0));
    image.rowRange(2337, 2339).setTo(cv::Scalar(0, 0, 0));
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
    const cv::Mat fax = Convert(image, 200);
    ASSERT_EQ(fax.size(), cv::Size(1678, 2337));
    EXPECT_EQ(fax.at<uchar>(0, 0), 0);
    EXPECT_EQ(CountBelow(fax, 255), 1);
}

TEST_F(ImageProcessorTest, AScaledSelectionIsPaddedRightOfItsContent)
{
    const cv::Mat fax = Convert(Page(2000, 3000, cv::Scalar(0, 0, 0)), 300);
    ASSERT_EQ(fax.size(), cv::Size(1678, 2030));
    EXPECT_EQ(CountBelow(fax.colRange(0, 1353), 255), 1353 * 2030);
    EXPECT_EQ(CountBelow(fax.colRange(1353, 1678), 255), 0);
}

TEST_F(ImageProcessorTest, AGraySourceIsConvertedLikeAColourOne)
{
    cv::Mat gray(200, 256, CV_8UC1);
    for (int x = 0; x < gray.cols; ++x)
        gray.col(x).setTo(x);
    const cv::Mat fax = Convert(gray, 200);
    ASSERT_EQ(fax.size(), cv::Size(1678, 200));
    EXPECT_EQ(cv::norm(fax.colRange(0, 256), gray, cv::NORM_INF), 0.0);
}

// A gray page stays one channel from the decoder to the writer: the images alive at
// once never hold more than twice the gray page (a colour decode alone takes three
// times it), and the fax page is the same as from the page's colour twin.
TEST_F(ImageProcessorTest, AGrayPageNeverTakesMoreThanTwiceItsSize)
{
    struct Case {
        int resolution;
        cv::Size size;
    };
    const Case cases[] = {{200, {1654, 2339}}, {300, {2480, 3508}}, {600, {4958, 7012}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + " dpi");
        cv::Mat gray(c.size, CV_8UC1);
        for (int y = 0; y < gray.rows; ++y)
            gray.row(y).setTo(y % 251);
        const std::vector<unsigned char> source = ReadFileBytes(Save(gray, "gray.png"));
        std::vector<unsigned char> fax;
        size_t peak = 0;
        {
            const MatPeak counting;
            ASSERT_TRUE(CImageProcessor::ProcessGrayPng(source, c.resolution, fax));
            peak = counting.PeakBytes();
        }
        EXPECT_GE(peak, gray.total()) << "the decoded page is counted";
        EXPECT_LE(peak, 2 * gray.total());
        cv::Mat colour;
        cv::cvtColor(gray, colour, cv::COLOR_GRAY2BGR);
        std::vector<unsigned char> fromColour;
        ASSERT_TRUE(CImageProcessor::ProcessGrayPng(ReadFileBytes(Save(colour, "colour.png")), c.resolution,
                                                    fromColour));
        EXPECT_EQ(cv::norm(cv::imdecode(fax, cv::IMREAD_UNCHANGED), cv::imdecode(fromColour, cv::IMREAD_UNCHANGED),
                           cv::NORM_INF),
                  0.0);
    }
}

TEST_F(ImageProcessorTest, NoPositiveResolutionMeansNothingIsWritten)
{
    const std::string source = Save(Page(100, 100));
    for (int resolution : {0, -1, -300}) {
        EXPECT_FALSE(ConvertFile(source, resolution)) << resolution;
        EXPECT_FALSE(std::filesystem::exists(Target()));
    }
}

TEST_F(ImageProcessorTest, ASourceThatIsNoImageFails)
{
    EXPECT_FALSE(ConvertFile(m_dir.File("missing.png"), 300));
    const std::string text = m_dir.File("text.png");
    std::ofstream(text) << "not an image";
    EXPECT_FALSE(ConvertFile(text, 300));
    EXPECT_FALSE(std::filesystem::exists(Target()));
}

namespace {

// An interlaced gray PNG, which libpng does not hand over row by row.
bool WriteInterlacedPng(const std::string& path, const cv::Mat& gray)
{
    FILE* file = fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!file || !png || !info || setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(gray.cols), png_uint_32(gray.rows), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows;
    for (int y = 0; y < gray.rows; ++y)
        rows.push_back(const_cast<png_bytep>(gray.ptr<png_byte>(y)));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

} // namespace

// The conversion reads a page file as it decodes it: every kind of page file becomes the
// fax page its bytes make, and one that is no image, or is cut short, fails as they do.
TEST_F(ImageProcessorTest, APageReadFromItsFileBecomesWhatItsBytesMake)
{
    cv::Mat gray(300, 240, CV_8UC1);
    for (int y = 0; y < gray.rows; ++y)
        gray.row(y).setTo(y % 200 + 20);
    cv::Mat colour;
    cv::cvtColor(gray, colour, cv::COLOR_GRAY2BGR);
    colour.col(7).setTo(cv::Scalar(200, 10, 60));
    const std::string truncated = m_dir.File("truncated.png");
    const std::vector<unsigned char> whole = ReadFileBytes(Save(colour, "whole.png"));
    ASSERT_TRUE(WriteFileBytes(truncated, std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2)));
    const std::string interlaced = m_dir.File("interlaced.png");
    ASSERT_TRUE(WriteInterlacedPng(interlaced, gray));
    const std::string text = m_dir.File("text.png");
    std::ofstream(text) << "not an image";
    const struct {
        std::string path;
        bool converts;
    } cases[] = {{Save(colour, "colour.png"), true}, {Save(gray, "gray.png"), true}, {Save(colour, "colour.jpg"), true},
                 {interlaced, true}, {truncated, false}, {text, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<unsigned char> fromBytes;
        std::vector<unsigned char> fromFile;
        const CSheetPreparer steps(false, false);
        EXPECT_EQ(CImageProcessor::ProcessGrayPng(ReadFileBytes(c.path), 200, fromBytes, steps), c.converts);
        EXPECT_EQ(CImageProcessor::ProcessGrayPngFile(open(c.path.c_str(), O_RDONLY | O_CLOEXEC), 200, fromFile, steps),
                  c.converts);
        EXPECT_EQ(fromFile, fromBytes);
    }
}

TEST(ImageProcessorScale, ScaledSidesNearThePageSnapToIt)
{
    struct Case {
        cv::Size input;
        float factor;
        cv::Size output;
    };
    const Case cases[] = {
        {{1000, 100}, 1000.0f / 1675.9f, {1678, 167}},  // 1675.9 snaps
        {{1675, 100}, 1.0f, {1675, 100}},               // 1675.0 does not
        {{1680, 2375}, 1.0f, {1678, 2373}},
        {{1676, 2371}, 1.0f, {1678, 2373}},
        {{1681, 2376}, 1.0f, {1681, 2376}},
        {{2479, 3506}, 300.0f / 203.0f, {1678, 2373}},
        {{2000, 3000}, 300.0f / 203.0f, {1353, 2030}},
    };
    for (const Case& c : cases) {
        cv::Mat image(c.input, CV_8UC1, cv::Scalar(128));
        EXPECT_TRUE(CImageProcessor::ScaleImage(c.factor, image));
        EXPECT_EQ(image.size(), c.output) << c.input << " / " << c.factor;
        EXPECT_EQ(image.type(), CV_8UC1);
    }
}
