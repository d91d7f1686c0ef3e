#include <QLabel>
#include <gtest/gtest.h>

#include "sanetestbed.h"
#include "waitingdialog.h"

namespace {

// A listing the test completes by hand.
class ManualListing : public IWaitDelegate
{
public:
    bool DeviceScanned() override { return listed; }
    void Continue() override { ++continued; }

    bool listed = false;
    int continued = 0;
};

// Lets queued calls run without waiting for anything.
void Settle()
{
    PumpUntil([] { return false; }, 200);
}

} // namespace

// The dialog waits without polling: only an announced listing that the delegate
// confirms ends the wait, and it ends it once.
TEST(WaitingDialog, ContinuesOnceWhenAConfirmedListingIsAnnounced)
{
    ManualListing listing;
    CWaitingDialog dialog(&listing, nullptr);
    dialog.WaitUntilDeviceScannner();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.findChild<QLabel*>("label_message_wait")->text(),
              QString::fromUtf8("Пожалуйста подождите, идет поиск устройств..."));
    Settle();
    dialog.OnEmitDevicesListed();
    EXPECT_EQ(listing.continued, 0) << "an announcement the delegate does not confirm";
    EXPECT_TRUE(dialog.isVisible());

    listing.listed = true;
    Settle();
    EXPECT_EQ(listing.continued, 0) << "no announcement, no continuation";
    dialog.OnEmitDevicesListed();
    EXPECT_EQ(listing.continued, 1);
    EXPECT_FALSE(dialog.isVisible());
    dialog.OnEmitDevicesListed();
    Settle();
    EXPECT_EQ(listing.continued, 1);
}

TEST(WaitingDialog, ListingDoneBeforeTheWaitContinuesAtOnce)
{
    ManualListing listing;
    listing.listed = true;
    CWaitingDialog dialog(&listing, nullptr);
    dialog.WaitUntilDeviceScannner();
    ASSERT_TRUE(PumpUntil([&] { return listing.continued == 1; }, 1000));
    EXPECT_FALSE(dialog.isVisible());
}

TEST(WaitingDialog, SecondWaitDuringOneIsRefusedAndLaterWaitRunsAgain)
{
    ManualListing listing;
    CWaitingDialog dialog(&listing, nullptr);
    dialog.WaitUntilDeviceScannner();
    dialog.WaitUntilDeviceScannner();
    listing.listed = true;
    dialog.OnEmitDevicesListed();
    Settle();
    EXPECT_EQ(listing.continued, 1);

    listing.listed = false;
    dialog.WaitUntilDeviceScannner();
    EXPECT_TRUE(dialog.isVisible());
    listing.listed = true;
    dialog.OnEmitDevicesListed();
    EXPECT_EQ(listing.continued, 2);
}
