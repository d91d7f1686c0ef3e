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
cv::Mat AssembleFrame()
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
        std::vector<unsigned char> png;
        if (status == SANE_STATUS_EOF && lines.Encode(".png", png))
            saved = cv::imdecode(png, cv::IMREAD_UNCHANGED);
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
