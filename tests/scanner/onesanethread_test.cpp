#include <dlfcn.h>
#include <QListView>
#include <gtest/gtest.h>
#include <thread>

#include "scannerrig.h"
#include "scanwindow.h"

namespace {

// Slow reads, so that a stop from a connection thread meets a preview still reading.
const std::string kSlowPicture = "number_of_devices 2\nresolution 100.0\nbr_x 40.0\nbr_y 30.0\n"
                                 "test-picture \"Color pattern\"\nread-limit true\nread-limit-size 20000\n"
                                 "read-delay true\nread-delay-duration 100000\n";

using CallCount = int (*)(const char*);

CallCount RecordedCalls()
{
    return reinterpret_cast<CallCount>(dlsym(RTLD_DEFAULT, "zemko_test_sane_calls"));
}

} // namespace

// Listing, opening, options, previews, a scan, a stop, a scanner choice and the end:
// every SANE call of the scanner's life comes from one thread, also while requests
// arrive on connection threads.
TEST(OneSaneThread, EverySaneCallComesFromOneThread)
{
    const CallCount calls = RecordedCalls();
    ASSERT_NE(calls, nullptr) << "runs with the SANE call recorder preloaded";
    {
        ScannerRig rig(kSlowPicture);
        ASSERT_TRUE(rig.OpenCycle(1));
        ASSERT_TRUE(rig.Preview());
        ASSERT_TRUE(rig.Scan());
        EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
        std::remove(rig.host.Jobs().at(0).filePath.c_str());

        ASSERT_TRUE(rig.OpenCycle(2));
        const int readsBefore = calls("sane_read");
        rig.Click("previewButton");
        ASSERT_TRUE(PumpUntil([&] { return calls("sane_read") > readsBefore; }, 10000));
        std::thread([&] { rig.scanner->Abort(); }).join();
        ASSERT_TRUE(PumpUntil([&] { return rig.CycleOver() && !rig.Window()->isVisible(); }, 10000));

        rig.RequestChoice(4);
        QWidget* choice = FindTopLevel("SelectScannerWindow");
        ASSERT_TRUE(PumpUntil([&] { return choice->isVisible(); }, 10000));
        EXPECT_EQ(choice->findChild<QListView*>("scannerList")->model()->rowCount(), 1);
        choice->hide();
    }
    for (const char* name : {"sane_init", "sane_get_devices", "sane_open", "sane_get_option_descriptor",
                             "sane_control_option", "sane_start", "sane_get_parameters", "sane_read", "sane_cancel",
                             "sane_close", "sane_exit"})
        EXPECT_GT(calls(name), 0) << name;
    EXPECT_EQ(calls("foreign"), 0);
}
