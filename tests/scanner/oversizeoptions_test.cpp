#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "scannerrig.h"

// Run with the oversize shim preloaded: the option count and every number option but the
// resolution declare 64 words and the device fills all of them. The scanner hands over
// buffers of the declared size, still finds its options through the count, and the page
// comes out as scanimage scans it.
TEST(OversizeOptions, ScanWithWideNumberOptionsMatchesScanimage)
{
    ScannerRig rig("number_of_devices 1\nresolution 100.0\nbr_x 40.0\nbr_y 30.0\ntest-picture \"Color pattern\"\n");
    ASSERT_TRUE(rig.OpenCycle(31, FaxTypeGray));
    ASSERT_TRUE(rig.Scan());
    ASSERT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    ASSERT_EQ(rig.host.Jobs().size(), 1u);
    const std::string page = rig.host.Jobs()[0].filePath;
    const cv::Mat saved = cv::imread(page, cv::IMREAD_UNCHANGED);
    std::remove(page.c_str());
    // scanimage scans the device as it really is.
    unsetenv("LD_PRELOAD");
    const cv::Mat reference = rig.sane.Reference({"-d", "test:0", "--mode", "Color", "--resolution", "200"});
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(saved.size(), reference.size());
    EXPECT_EQ(cv::norm(saved, reference, cv::NORM_INF), 0.0);
}
