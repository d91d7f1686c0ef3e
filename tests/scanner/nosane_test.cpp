/*
 * Sends two scan requests in turn while SANE is unavailable and expects state -5 for each, with
 * the scan window hidden.
 */
#include <gtest/gtest.h>

#include "scannerrig.h"
#include "scanwindow.h"

TEST(SaneUnavailable, EveryScanRequestIsAnsweredWithMinus5)
{
    ScannerRig rig("number_of_devices 1\n");
    for (int jobId : {1, 2}) {
        CScanJob job = MakeJob(jobId, FaxTypeGray, 4);
        rig.RequestScan(job);
        // The job id doubles as the number of answers expected so far.
        ASSERT_TRUE(PumpUntil([&] { return rig.host.ScanStates().size() == size_t(jobId); }, 5000));
        EXPECT_TRUE(rig.CycleOver());
    }
    EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{-5, -5}));
    EXPECT_FALSE(rig.Window()->isVisible());
}
