#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <QListView>
#include <gtest/gtest.h>
#include <thread>

#include "scannerrig.h"
#include "scanwindow.h"
#include "tempdir.h"

namespace {

// Slow reads, so that a stop from a connection thread meets a preview still reading.
const std::string kSlowPicture = "number_of_devices 2\nresolution 100.0\nbr_x 40.0\nbr_y 30.0\n"
                                 "test-picture \"Color pattern\"\nread-limit true\nread-limit-size 20000\n"
                                 "read-delay true\nread-delay-duration 100000\n";

// The calls the preloaded recorder logged: {process id, name}, name "foreign <call>" for a
// call from a second thread.
std::vector<std::pair<int, std::string>> LoggedCalls(const std::string& log)
{
    std::vector<std::pair<int, std::string>> calls;
    std::ifstream lines(log);
    int pid = 0;
    std::string name;
    while (lines >> pid && std::getline(lines >> std::ws, name))
        calls.emplace_back(pid, name);
    return calls;
}

int Count(const std::vector<std::pair<int, std::string>>& calls, const std::string& prefix)
{
    int count = 0;
    for (const auto& call : calls)
        count += call.second.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

} // namespace

// Listing, opening, options, previews, a scan, a stop, a scanner choice and the end:
// every SANE call of the scanner's life happens in its worker processes, each from one thread,
// none in the agent, also while requests arrive on connection threads.
TEST(OneSaneThread, EverySaneCallComesFromOneThreadOfTheWorker)
{
    ASSERT_NE(getenv("LD_PRELOAD"), nullptr) << "runs with the SANE call recorder preloaded";
    TempDir scratch;
    const std::string log = scratch.File("calls.log");
    setenv("ZEMKO_TEST_SANE_CALL_LOG", log.c_str(), 1);
    const auto calls = [&log](const char* name) { return Count(LoggedCalls(log), name); };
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
                             "sane_close"})
        EXPECT_GT(calls(name), 0) << name;
    EXPECT_EQ(calls("foreign"), 0);
    for (const auto& call : LoggedCalls(log))
        EXPECT_NE(call.first, int(getpid())) << call.second;
}
