// The zemkotest backend called through libsane in this process: what a frontend's own code
// meets (option sizes, busy devices, a stop during a slow feed, the feeder filled again).

#include <gtest/gtest.h>

#include <sane/sane.h>

#include <chrono>
#include <cstring>
#include <future>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <thread>
#include <vector>

#include "saneconfigdir.h"

namespace {

// libsane reads SANE_CONFIG_DIR once per process: every test rewrites this one folder.
const SaneConfigDir& Sane()
{
    // Built on the first call and kept until the process ends, so the folder's path stays the same
    // for all tests.
    static SaneConfigDir sane;
    return sane;
}

// Opens one configured device through libsane and closes it again after the test. `handle` is null
// whenever there is nothing to close, and a test that closes the device itself has to keep it so.
class InProcessTest : public ::testing::Test
{
protected:
    void Open(const std::vector<std::string>& lines)
    {
        // The files and the environment have to be in place before sane_init, because libsane
        // takes its configuration from them.
        Sane().Write({{"device", lines}});
        Sane().MakeCurrent();
        ASSERT_EQ(sane_init(nullptr, nullptr), SANE_STATUS_GOOD);
        ASSERT_EQ(sane_open("zemkotest:device", &handle), SANE_STATUS_GOOD);
    }

    void TearDown() override
    {
        if (handle)
            sane_close(handle);
        sane_exit();
    }

    // Reads the frame to its end; the bytes read.
    size_t ReadFrame()
    {
        std::vector<SANE_Byte> buffer(65536);
        size_t total = 0;
        SANE_Int length = 0;
        SANE_Status status;
        // Any status other than good ends the loop; the check below then tells the regular end of
        // the frame from an error.
        while ((status = sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length)) ==
               SANE_STATUS_GOOD)
            total += static_cast<size_t>(length);
        EXPECT_EQ(status, SANE_STATUS_EOF);
        return total;
    }

    // All sheets are 30 rows of the same gray, so a test recognises a sheet by its width alone.
    std::string Sheet(const std::string& name, int width) const
    {
        const std::string path = Sane().File(name);
        cv::imwrite(path, cv::Mat(30, width, CV_8UC1, cv::Scalar(128)));
        return path;
    }

    SANE_Handle handle = nullptr;
};

TEST_F(InProcessTest, OversizedOptionsFillEveryDeclaredByte)
{
    Open({"oversize 64", "resolutions 150 300"});
    // Option 0 is the number of options in every SANE backend; option 3 is the resolution, set
    // further down.
    for (SANE_Int option : {0, 3, 4, 7}) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle, option);
        ASSERT_NE(descriptor, nullptr);
        ASSERT_EQ(descriptor->size, 64) << descriptor->name;
        // The declared 64 bytes are 16 words. The four words behind them keep the fill pattern
        // unless the backend writes past the declared size.
        std::vector<SANE_Word> words(20, 0x5a5a5a5a);
        ASSERT_EQ(sane_control_option(handle, option, SANE_ACTION_GET_VALUE, words.data(), nullptr), SANE_STATUS_GOOD);
        for (int word = 1; word < 16; ++word)
            EXPECT_EQ(words[word], words[0]) << descriptor->name << " word " << word;
        for (int word = 16; word < 20; ++word)
            EXPECT_EQ(words[word], 0x5a5a5a5a) << descriptor->name << " word " << word;
    }
    // The buffer has the full declared size here too, since the backend may read all 64 bytes.
    std::vector<SANE_Word> resolution(16, 300);
    SANE_Int info = 0;
    ASSERT_EQ(sane_control_option(handle, 3, SANE_ACTION_SET_VALUE, resolution.data(), &info), SANE_STATUS_GOOD);
    SANE_Parameters parameters;
    ASSERT_EQ(sane_get_parameters(handle, &parameters), SANE_STATUS_GOOD);
    // With no picture configured the page is blank, 1240 pixels wide at the default 150 dpi, which
    // doubles to 2480 at 300.
    EXPECT_EQ(parameters.pixels_per_line, 2480);  // 210 mm at 300 dpi
}

TEST_F(InProcessTest, DeviceIsBusyUntilClosed)
{
    Open({"hang close 0.5"});
    SANE_Handle second = nullptr;
    EXPECT_EQ(sane_open("zemkotest:device", &second), SANE_STATUS_DEVICE_BUSY);
    // The close hangs for half a second on its own thread, and the pause of 100 ms puts the next
    // open in the middle of it.
    auto closing = std::async(std::launch::async, [this] { sane_close(handle); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sane_open("zemkotest:device", &second), SANE_STATUS_DEVICE_BUSY);
    closing.get();
    // Cleared before the device is opened again, so that TearDown does not close the old handle a
    // second time.
    handle = nullptr;
    ASSERT_EQ(sane_open("zemkotest:device", &handle), SANE_STATUS_GOOD);
}

TEST_F(InProcessTest, StopDuringASlowFeedCancelsTheStart)
{
    Open({"sheet " + Sheet("a.png", 40), "sheet " + Sheet("b.png", 50), "hang start 20 frame 2"});
    ASSERT_EQ(sane_start(handle), SANE_STATUS_GOOD);
    // Each pixel of the sheet becomes one pixel of three bytes, colour being the default mode.
    EXPECT_EQ(ReadFrame(), 40u * 30u * 3u);
    const auto started = std::chrono::steady_clock::now();
    // sane_start blocks while the feed hangs, so it runs on another thread and this one is free to
    // cancel. The 300 ms let it get into the hang first.
    auto feeding = std::async(std::launch::async, [this] { return sane_start(handle); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sane_cancel(handle);
    EXPECT_EQ(feeding.get(), SANE_STATUS_CANCELLED);
    // Far less than the 20 s of the hang, so a cancel that merely waited for its end would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(InProcessTest, FeederFillsAgainAfterItRanEmpty)
{
    Open({"mode Gray", "sheet " + Sheet("a.png", 40), "sheet " + Sheet("b.png", 50)});
    // The start that reports an empty feeder also loads the stack again, so the second round must
    // match the first.
    for (int stack = 0; stack < 2; ++stack) {
        for (size_t width : {40u, 50u}) {
            ASSERT_EQ(sane_start(handle), SANE_STATUS_GOOD);
            SANE_Parameters parameters;
            ASSERT_EQ(sane_get_parameters(handle, &parameters), SANE_STATUS_GOOD);
            EXPECT_EQ(parameters.format, SANE_FRAME_GRAY);
            EXPECT_EQ(static_cast<size_t>(parameters.pixels_per_line), width);
            EXPECT_EQ(ReadFrame(), width * 30u);
        }
        EXPECT_EQ(sane_start(handle), SANE_STATUS_NO_DOCS);
    }
}

} // namespace
