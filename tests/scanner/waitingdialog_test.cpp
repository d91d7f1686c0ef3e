#include <QElapsedTimer>
#include <QLabel>
#include <gtest/gtest.h>

#include "sanetestbed.h"
#include "waitingdialog.h"

namespace {

// A listing that completes a fixed time after the wait began.
class TimedListing : public IWaitDelegate
{
public:
    explicit TimedListing(int doneAfterMs) : m_nDoneAfterMs(doneAfterMs) { m_clock.start(); }

    bool DeviceScanned() override
    {
        ++polls;
        return m_clock.elapsed() >= m_nDoneAfterMs;
    }
    void Continue() override { continuedAt.push_back(m_clock.elapsed()); }
    void Restart() { m_clock.restart(); }

    int polls = 0;
    std::vector<qint64> continuedAt;

private:
    int m_nDoneAfterMs;
    QElapsedTimer m_clock;
};

} // namespace

struct WaitCase {
    int listingDoneMs;
    int expectedPolls;
};

void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << "listing after " << c.listingDoneMs << " ms";
}

class WaitingDialogPolls : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitingDialogPolls, ContinuesAtFirstPollAfterListing)
{
    TimedListing listing(GetParam().listingDoneMs);
    CWaitingDialog dialog(&listing, nullptr);
    dialog.WaitUntilDeviceScannner();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.findChild<QLabel*>("label_message_wait")->text(),
              QString::fromUtf8("Пожалуйста подождите, идет поиск устройств..."));
    ASSERT_TRUE(PumpUntil([&] { return !listing.continuedAt.empty(); }, 10000));
    EXPECT_EQ(listing.polls, GetParam().expectedPolls);
    EXPECT_NEAR(double(listing.continuedAt[0]), 1000.0 * GetParam().expectedPolls, 400.0);
    EXPECT_FALSE(dialog.isVisible());
    PumpUntil([] { return false; }, 1300);
    EXPECT_EQ(listing.continuedAt.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Timing, WaitingDialogPolls,
                         testing::Values(WaitCase{0, 1}, WaitCase{2500, 3}));

TEST(WaitingDialog, SecondWaitDuringOneIsRefusedAndLaterWaitRunsAgain)
{
    TimedListing listing(0);
    CWaitingDialog dialog(&listing, nullptr);
    dialog.WaitUntilDeviceScannner();
    dialog.WaitUntilDeviceScannner();
    ASSERT_TRUE(PumpUntil([&] { return !listing.continuedAt.empty(); }, 5000));
    PumpUntil([] { return false; }, 1300);
    EXPECT_EQ(listing.continuedAt.size(), 1u);

    listing.Restart();
    dialog.WaitUntilDeviceScannner();
    ASSERT_TRUE(PumpUntil([&] { return listing.continuedAt.size() == 2; }, 5000));
}
