#include <cstdio>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <sane/sane.h>

#include "sanelineassembler.h"
#include "sanetestbed.h"

namespace {

const std::string kGray =
    "number_of_devices 1\nmode Gray\nresolution 200.0\nbr_x 40.0\nbr_y 30.0\ntest-picture \"Color pattern\"\n";

// Reads one frame of the test backend's device with its configured options.
cv::Mat AssembleFrame(const std::string& savePath)
{
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
        return cv::Mat();
    SANE_Handle device = nullptr;
    cv::Mat saved;
    SANE_Parameters parameters{};
    if (sane_open("test:0", &device) == SANE_STATUS_GOOD && sane_start(device) == SANE_STATUS_GOOD &&
        sane_get_parameters(device, &parameters) == SANE_STATUS_GOOD) {
        CSaneLineAssembler lines(parameters, 50);
        SANE_Status status;
        SANE_Int received = 0;
        do {
            status = lines.Read(device, &received);
        } while (status == SANE_STATUS_GOOD);
        if (status == SANE_STATUS_EOF && lines.Save(savePath))
            saved = cv::imread(savePath, cv::IMREAD_UNCHANGED);
    }
    if (device)
        sane_close(device);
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
    const std::string path = "/tmp/zemkotest-gray-" + std::string(GetParam().name) + ".png";
    const cv::Mat assembled = AssembleFrame(path);
    std::remove(path.c_str());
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

struct UnusableFrame {
    const char* name;
    SANE_Parameters parameters;  // format, last frame, bytes per line, pixels per line, lines, depth
};

void PrintTo(const UnusableFrame& frame, std::ostream* os)
{
    *os << frame.name;
}

class UnusableFrames : public testing::TestWithParam<UnusableFrame> {};

// Frames whose lines cannot hold their pixels, or whose sizes are absurd, are refused before
// anything is allocated or read: the device handle is never touched.
TEST_P(UnusableFrames, AreRefusedBeforeAnyRead)
{
    EXPECT_FALSE(CSaneLineAssembler::IsUsableFrame(GetParam().parameters));
    CSaneLineAssembler lines(GetParam().parameters, 100);
    SANE_Int received = 1;
    EXPECT_EQ(lines.Read(nullptr, &received), SANE_STATUS_INVAL);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(lines.Image().Rows(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, UnusableFrames,
    testing::Values(UnusableFrame{"ColourLineTooShort", {SANE_FRAME_RGB, 1, 30, 16, 10, 8}},
                    UnusableFrame{"GrayLineTooShort", {SANE_FRAME_GRAY, 1, 10, 16, 10, 8}},
                    UnusableFrame{"SixteenBitLineTooShort", {SANE_FRAME_GRAY, 1, 16, 16, 10, 16}},
                    UnusableFrame{"LineArtLineTooShort", {SANE_FRAME_GRAY, 1, 1, 16, 10, 1}},
                    UnusableFrame{"ZeroBytesPerLine", {SANE_FRAME_GRAY, 1, 0, 16, 10, 8}},
                    UnusableFrame{"ZeroPixelsPerLine", {SANE_FRAME_GRAY, 1, 16, 0, 10, 8}},
                    UnusableFrame{"NegativeBytesPerLine", {SANE_FRAME_GRAY, 1, -16, 16, 10, 8}},
                    UnusableFrame{"NegativePixelsPerLine", {SANE_FRAME_RGB, 1, 48, -16, 10, 8}},
                    UnusableFrame{"OversizedLine", {SANE_FRAME_GRAY, 1, 0x00200000, 0x00200000, 10, 8}},
                    UnusableFrame{"MegabytesOfPadding", {SANE_FRAME_RGB, 1, 2752524, 4, 3, 8}},
                    UnusableFrame{"OverflowingSampleCount", {SANE_FRAME_RGB, 1, 0x7fffffff, 0x40000000, 1, 16}},
                    UnusableFrame{"UnknownDepth", {SANE_FRAME_GRAY, 1, 16, 16, 10, 4}},
                    UnusableFrame{"SeparateColourPlane", {SANE_FRAME_RED, 1, 16, 16, 10, 8}}),
    [](const testing::TestParamInfo<UnusableFrame>& info) { return info.param.name; });

// The tightest lines that hold their pixels are accepted, padding included.
TEST(UsableFrames, LinesThatHoldTheirPixelsAreAccepted)
{
    for (const SANE_Parameters& frame : {SANE_Parameters{SANE_FRAME_RGB, 1, 48, 16, 10, 8},
                                         SANE_Parameters{SANE_FRAME_GRAY, 1, 2, 13, -1, 1},
                                         SANE_Parameters{SANE_FRAME_RGB, 1, 100, 16, 10, 16},
                                         SANE_Parameters{SANE_FRAME_GRAY, 1, 96, 16, 10, 8}})
        EXPECT_TRUE(CSaneLineAssembler::IsUsableFrame(frame)) << frame.bytes_per_line << " " << frame.pixels_per_line;
}
