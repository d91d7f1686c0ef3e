#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "sanedeadlines.h"
#include "scannerrig.h"
#include "scanwindow.h"

namespace {

constexpr int kDeadlineMs = 2000;
const std::string kHealthy = "device flat\nmodel Fault Flat\nresolutions 100\nflatbed blank\n";

enum class Stage { List, Open, Start, Read, Close };

struct FaultCase {
    const char* name;
    Stage stage;
    const char* fault;            // the zemkotest.conf line
    std::vector<int> states;      // what the page hears of the faulty cycle
};

void PrintTo(const FaultCase& fault, std::ostream* os)
{
    *os << fault.name;
}

} // namespace

// A backend that hangs or crashes takes only the SANE worker down: within the deadline the
// page hears -9 saying that the scanner stopped answering, the window is gone, no file is
// left, this process lives on, and the next scan works once the device behaves.
class WorkerFaults : public testing::TestWithParam<FaultCase>
{
protected:
    SaneDeadlines deadlines{kDeadlineMs};
};

TEST_P(WorkerFaults, EndCycleInTimeAndTheNextScanWorks)
{
    const FaultCase& fault = GetParam();
    const pid_t agent = getpid();
    const std::set<std::string> before = ScanFolderFiles();
    ScannerRig rig(kHealthy + fault.fault + "\n", {"zemkotest"});
    QElapsedTimer clock;
    if (fault.stage == Stage::List) {
        // Nothing known yet: the request waits for the listing that fails.
        clock.start();
        rig.RequestScan(MakeJob(61, FaxTypeColor, 5));
    } else if (fault.stage == Stage::Open) {
        ASSERT_TRUE(rig.WaitListed());
        clock.start();
        rig.RequestScan(MakeJob(61, FaxTypeColor, 5));
    } else {
        ASSERT_TRUE(rig.OpenCycle(61, FaxTypeColor, 5));
        clock.start();
        rig.Click("scanButton");
    }
    ASSERT_TRUE(PumpUntil([&] { return rig.host.ScanStates().size() == fault.states.size() && rig.CycleOver(); },
                          kDeadlineMs + 5000));
    EXPECT_LE(clock.elapsed(), kDeadlineMs + 5000);
    EXPECT_EQ(rig.host.StateCodes(), fault.states);
    if (fault.states.back() == -9) {
        EXPECT_EQ(rig.host.ScanStates().back().description, kStoppedAnswering);
    }
    EXPECT_FALSE(rig.Window()->isVisible());
    rig.RemovePages();
    EXPECT_EQ(ScanFolderFiles(), before);
    EXPECT_EQ(getpid(), agent);

    rig.sane.Write("zemkotest.conf", kHealthy);
    ASSERT_TRUE(rig.OpenCycle(62, FaxTypeColor, 5));
    ASSERT_TRUE(rig.Scan());
    std::vector<int> expected = fault.states;
    expected.insert(expected.end(), {1, 2});
    EXPECT_EQ(rig.host.StateCodes(), expected);
    rig.RemovePages();
}

INSTANTIATE_TEST_SUITE_P(
    ZemkoTestBackend, WorkerFaults,
    testing::Values(FaultCase{"ListingHangs", Stage::List, "hang list forever", {-9}},
                    FaultCase{"ListingCrashes", Stage::List, "crash list", {-9}},
                    FaultCase{"OpenHangs", Stage::Open, "hang open forever", {-9}},
                    FaultCase{"StartHangs", Stage::Start, "hang start forever", {-9}},
                    FaultCase{"ReadHangs", Stage::Read, "hang read forever after 4096", {1, -9}},
                    FaultCase{"ReadCrashes", Stage::Read, "crash read after 4096", {1, -9}},
                    // The page is complete before the close: only the worker's own clean-up hangs.
                    FaultCase{"CloseHangs", Stage::Close, "hang close forever", {1, 2}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// A quit while the backend hangs in a read ends the worker after a short grace instead of
// waiting out the read's deadline.
TEST(WorkerQuit, AHangingReadDoesNotHoldUpTheQuit)
{
    SaneDeadlines deadlines(30000);
    ScannerRig rig(kHealthy + "hang read forever after 4096\n", {"zemkotest"});
    ASSERT_TRUE(rig.OpenCycle(63, FaxTypeColor, 5));
    rig.Click("scanButton");
    ASSERT_TRUE(PumpUntil([&] { return !rig.host.ScanStates().empty(); }, 10000));
    QElapsedTimer clock;
    clock.start();
    rig.scanner.reset();
    EXPECT_LT(clock.elapsed(), 9000);
}
