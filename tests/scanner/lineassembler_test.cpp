#include <cstdio>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <sane/sane.h>

#include "saneclient.h"
#include "saneframeend.h"
#include "sanelineassembler.h"
#include "sanetestbed.h"

namespace {

CFrameParameters FrameOf(const SANE_Parameters& parameters)
{
    CFrameParameters frame;
    frame.format = FrameFormat(parameters.format);
    frame.lastFrame = parameters.last_frame != 0;
    frame.bytesPerLine = parameters.bytes_per_line;
    frame.pixelsPerLine = parameters.pixels_per_line;
    frame.lines = parameters.lines;
    frame.depth = parameters.depth;
    return frame;
}

const std::string kGray =
    "number_of_devices 1\nmode Gray\nresolution 200.0\nbr_x 40.0\nbr_y 30.0\ntest-picture \"Color pattern\"\n";

// Reads one frame of the test backend's device with its configured options.
cv::Mat AssembleFrame()
{
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
        return cv::Mat();
    SANE_Handle device = nullptr;
    cv::Mat saved;
    SANE_Parameters parameters{};
    CSaneFrameEnd frameEnd;
    bool started = false;
    if (sane_open("test:0", &device) == SANE_STATUS_GOOD) {
        frameEnd.Starting();
        started = sane_start(device) == SANE_STATUS_GOOD;
    }
    if (started && sane_get_parameters(device, &parameters) == SANE_STATUS_GOOD) {
        CSaneLineAssembler lines(FrameOf(parameters), 50);
        SANE_Status status;
        // Pieces of a few lines and a bit, so that lines span the reads.
        std::vector<unsigned char> piece(size_t(parameters.bytes_per_line) * 3 + 5);
        do {
            SANE_Int received = 0;
            std::vector<unsigned char> data(piece.size());
            status = sane_read(device, data.data(), SANE_Int(data.size()), &received);
            data.resize(size_t(std::max(received, 0)));
            if ((status == SANE_STATUS_GOOD || status == SANE_STATUS_EOF) && lines.Add(data) != ScanStatus::Good)
                status = SANE_STATUS_NO_MEM;
        } while (status == SANE_STATUS_GOOD);
        frameEnd.ReadingEnded();
        std::vector<unsigned char> png;
        if (status == SANE_STATUS_EOF && lines.Encode(".png", png))
            saved = cv::imdecode(png, cv::IMREAD_UNCHANGED);
    }
    if (device) {
        frameEnd.Cancel(device);
        sane_close(device);
    }
    sane_exit();
    return saved;
}

} // namespace

class GrayFrames : public testing::TestWithParam<FrameCase> {};

// Gray and line-art frames (set bits black, lines not a whole number of bytes)
// come out as scanimage delivers them.
TEST_P(GrayFrames, AssembledImageMatchesScanimage)
{
    SaneTestbed sane(kGray + GetParam().conf);
    const cv::Mat assembled = AssembleFrame();
    const cv::Mat reference = sane.Reference({"-d", "test:0"}, GetParam().lostPixels);
    ASSERT_FALSE(assembled.empty());
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(assembled.size(), reference.size());
    ASSERT_EQ(assembled.type(), CV_8UC1);
    ASSERT_EQ(reference.type(), CV_8UC1);
    EXPECT_EQ(cv::norm(assembled, reference, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(TestBackend, GrayFrames,
                         testing::Values(FrameCase{"Gray8", "depth 8\n", 0}, FrameCase{"Gray16", "depth 16\n", 0},
                                         FrameCase{"LineArt", "depth 1\n", 0},
                                         FrameCase{"LineArtSplitReads", "depth 1\nread-limit true\nread-limit-size 7\n", 0},
                                         FrameCase{"LineArtPadded", "depth 1\nppl-loss 5\n", 5}),
                         [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

namespace {

struct BadFrame {
    const char* name;
    FrameFormat format;
    int bytesPerLine;
    int pixelsPerLine;
    int lines;
    int depth;
};

void PrintTo(const BadFrame& frame, std::ostream* os)
{
    *os << frame.name;
}

CFrameParameters Parameters(const BadFrame& frame)
{
    CFrameParameters parameters;
    parameters.format = frame.format;
    parameters.lastFrame = true;
    parameters.bytesPerLine = frame.bytesPerLine;
    parameters.pixelsPerLine = frame.pixelsPerLine;
    parameters.lines = frame.lines;
    parameters.depth = frame.depth;
    return parameters;
}

} // namespace

class BadFrames : public testing::TestWithParam<BadFrame> {};

// Parameters a device reports are refused before anything is allocated or read for
// them: a refused frame takes no bytes.
TEST_P(BadFrames, AreRefusedWithoutReading)
{
    const CFrameParameters parameters = Parameters(GetParam());
    EXPECT_FALSE(CSaneLineAssembler::CheckFrame(parameters));
    CSaneLineAssembler lines(parameters, 100);
    EXPECT_FALSE(lines.Valid());
    std::vector<unsigned char> bytes(4096, 0x55);
    EXPECT_EQ(lines.Add(bytes), ScanStatus::NoMemory);
    EXPECT_EQ(lines.Image().Rows(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, BadFrames,
    testing::Values(BadFrame{"ColourLineShorterThanItsPixels", FrameFormat::Rgb, 299, 100, 10, 8},
                    BadFrame{"GrayLineShorterThanItsPixels", FrameFormat::Gray, 99, 100, 10, 8},
                    BadFrame{"SixteenBitLineShort", FrameFormat::Gray, 199, 100, 10, 16},
                    BadFrame{"SixteenBitLineOdd", FrameFormat::Gray, 201, 100, 10, 16},
                    BadFrame{"OneBitLineShort", FrameFormat::Gray, 318, 2550, 10, 1},
                    BadFrame{"ZeroBytesPerLine", FrameFormat::Gray, 0, 100, 10, 8},
                    BadFrame{"ZeroPixels", FrameFormat::Gray, 100, 0, 10, 8},
                    BadFrame{"NegativeBytesPerLine", FrameFormat::Gray, -100, 100, 10, 8},
                    BadFrame{"NegativePixels", FrameFormat::Rgb, 300, -100, 10, 8},
                    BadFrame{"ZeroLines", FrameFormat::Gray, 100, 100, 0, 8},
                    BadFrame{"NegativeLines", FrameFormat::Gray, 100, 100, -2, 8},
                    BadFrame{"DepthFour", FrameFormat::Gray, 50, 100, 10, 4},
                    BadFrame{"SingleColourFrame", FrameFormat::Red, 100, 100, 10, 8},
                    BadFrame{"PixelsOverflowingInt", FrameFormat::Rgb, 2000000000, 2000000000, 10, 16},
                    BadFrame{"LineBeyondOneMebibyte", FrameFormat::Gray, 2000000, 2000000, 10, 8},
                    BadFrame{"PageBeyondOneGibiSamples", FrameFormat::Rgb, 60000, 20000, 20000, 8}),
    [](const testing::TestParamInfo<BadFrame>& info) { return info.param.name; });

TEST(FrameCheck, TakesPaddingUnknownHeightAndTheLargestPage)
{
    // 32768 x 32768 gray samples are exactly the cap.
    for (const BadFrame& good : {BadFrame{"padded", FrameFormat::Rgb, 310, 100, 10, 8},
                                 BadFrame{"unknown height", FrameFormat::Gray, 100, 100, -1, 8},
                                 BadFrame{"one bit", FrameFormat::Gray, 319, 2550, 10, 1},
                                 BadFrame{"at the cap", FrameFormat::Gray, 32768, 32768, 32768, 8}})
        EXPECT_TRUE(CSaneLineAssembler::CheckFrame(Parameters(good))) << good.name;
}

// A device that never ends its frame stops at the page cap (made smaller here) with a read
// error instead of growing the image without end. The frame comes through the SANE worker, as
// in the agent: a backend left reading is ended with its process.
TEST(FrameCheck, AFrameThatDoesNotEndStopsAtTheCap)
{
    // A frame of 32 MB, read in chunks of at most 1 MiB.
    SaneTestbed sane(kGray + "hand-scanner true\nresolution 600.0\nbr_x 200.0\nbr_y 290.0\n");
    CSaneClient client;
    CScanSources sources;
    ASSERT_EQ(client.Open("test:0", sources), ScanStatus::Good);
    CFrameParameters parameters;
    ASSERT_EQ(client.Start(parameters), ScanStatus::Good);
    // Larger than one chunk, smaller than the frame.
    constexpr size_t kCapRows = 1000;
    CSaneLineAssembler lines(parameters, 50, kCapRows * size_t(parameters.pixelsPerLine));
    ScanStatus status = ScanStatus::Good;
    std::vector<unsigned char> chunk;
    while (status == ScanStatus::Good) {
        status = client.Read(chunk);
        if (status == ScanStatus::Good)
            status = lines.Add(chunk);
    }
    client.Interrupt();
    EXPECT_EQ(status, ScanStatus::NoMemory);
    EXPECT_GT(lines.Image().Rows(), 0);
    EXPECT_LE(lines.Image().Rows(), int(kCapRows));
}

// A device that sends more lines than it announced gets a page of the announced height; the
// extra lines are counted, never kept, however many come.
TEST(FrameCheck, LinesBeyondTheAnnouncedHeightAreLeftOut)
{
    const CFrameParameters parameters = Parameters(BadFrame{"announced", FrameFormat::Gray, 100, 100, 40, 8});
    CSaneLineAssembler lines(parameters, 10);
    std::vector<unsigned char> piece(100 * 30 + 50, 0x80);
    for (int i = 0; i < 100; ++i) {
        std::vector<unsigned char> bytes = piece;
        ASSERT_EQ(lines.Add(bytes), ScanStatus::Good);
    }
    EXPECT_EQ(lines.Image().Rows(), 40);
    EXPECT_EQ(lines.DroppedLines(), (100 * piece.size()) / 100 - 40);
}
