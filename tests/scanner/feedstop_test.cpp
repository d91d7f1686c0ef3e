#include <QComboBox>
#include <cstdio>
#include <gtest/gtest.h>

#include "scannerrig.h"
#include "scanwindow.h"
#include "zemkosettings.h"

// The window's stop pressed while the feeder pulls the second sheet (its start takes 3 s):
// the stack ends with the first sheet, the second is never announced, and every announced
// sheet has its 2.
TEST(FeedStop, AStopDuringTheFeedEndsTheStackBeforeTheSheetIsAnnounced)
{
    ScannerRig rig("device feed\nmodel Feed Stop\nresolutions 100\nsheets 3 blank\nhang start 3 frame 2\n",
                   {"zemkotest"});
    // The sheets are blank: they are sent only as read.
    WriteSetting(Setting::SkipBlankPages, false);
    ASSERT_TRUE(rig.OpenCycle(41, FaxTypeGray));
    rig.Window()->findChild<QComboBox*>("sourceBox")->setCurrentText("ADF");
    rig.Click("scanButton");
    ASSERT_TRUE(PumpUntil([&] { return rig.host.StateCodes().size() == 2; }, 20000));
    PumpUntil([] { return false; }, 500);
    rig.Click("stopButton");
    ASSERT_TRUE(PumpUntil([&] { return rig.CycleOver(); }, 20000));
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    ASSERT_EQ(rig.host.Jobs().size(), 2u);
    EXPECT_FALSE(rig.host.Jobs()[0].filePath.empty());
    EXPECT_TRUE(rig.host.Jobs()[1].EndsJobOnly());
    std::remove(rig.host.Jobs()[0].filePath.c_str());
}
