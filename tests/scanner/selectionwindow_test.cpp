#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "scannerrig.h"

namespace {

struct ShownChoice {
    QWidget* window;
    QListView* list;
};

ShownChoice ShowChoice(ScannerRig& rig, int connection)
{
    rig.RequestChoice(connection);
    QWidget* window = FindTopLevel("SelectScannerWindow");
    if (!PumpUntil([&] { return window->isVisible(); }, 15000))
        return {window, nullptr};
    return {window, window->findChild<QListView*>("scannerList")};
}

QString SelectedText(QListView* list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.size() == 1 ? selected.first().data().toString() : QString();
}

} // namespace

struct PreselectCase {
    const char* setting;  // null: no setting
    const char* preselected;
};

void PrintTo(const PreselectCase& c, std::ostream* os)
{
    *os << (c.setting ? c.setting : "(none)");
}

class SelectionPreselect : public testing::TestWithParam<PreselectCase> {};

TEST_P(SelectionPreselect, MarksRememberedModelElseFirst)
{
    ScannerRig rig("number_of_devices 1\n", {"test", "pnm"});
    ASSERT_TRUE(rig.WaitListed());
    if (GetParam().setting)
        QSettings().setValue("selected_scanner", GetParam().setting);
    ShownChoice shown = ShowChoice(rig, 4);
    ASSERT_NE(shown.list, nullptr);
    EXPECT_EQ(shown.list->model()->rowCount(), 2);
    EXPECT_EQ(SelectedText(shown.list), GetParam().preselected);
}

INSTANTIATE_TEST_SUITE_P(Settings, SelectionPreselect,
                         testing::Values(PreselectCase{nullptr, "PNM file reader"},
                                         PreselectCase{"FRONTEND-TESTER", "frontend-tester"},
                                         PreselectCase{"not attached", "PNM file reader"}));

TEST(SelectionWindow, ConfirmedChoiceIsStoredAndReportedOncePerPress)
{
    ScannerRig rig("number_of_devices 1\n", {"test", "pnm"});
    ASSERT_TRUE(rig.WaitListed());
    QSettings().setValue("selected_scanner", "FRONTEND-TESTER");
    for (int press = 1; press <= 2; ++press) {
        QSettings().setValue("scan_mode", 1);
        ShownChoice shown = ShowChoice(rig, 12);
        ASSERT_NE(shown.list, nullptr);
        QTest::mouseClick(shown.window->findChild<QPushButton*>("btn_ok"), Qt::LeftButton);
        EXPECT_FALSE(shown.window->isVisible());
        EXPECT_EQ(rig.host.SelectStates().size(), size_t(press));
        EXPECT_EQ(QSettings().value("scan_mode").toInt(), 5) << "press " << press;
    }
    for (const auto& state : rig.host.SelectStates()) {
        EXPECT_EQ(state.connection, 12);
        EXPECT_EQ(state.model, L"frontend-tester");
    }
    EXPECT_EQ(QSettings().value("selected_scanner").toString(), "frontend-tester");
    EXPECT_EQ(rig.scanner->Directory().Selected().name, "test:0");
}

TEST(SelectionWindow, ChoiceWithoutAskingConnectionOnlyStores)
{
    ScannerRig rig("number_of_devices 1\n", {"test", "pnm"});
    ASSERT_TRUE(rig.WaitListed());
    QSettings().setValue("scan_mode", 1);
    ShownChoice shown = ShowChoice(rig, 0);
    ASSERT_NE(shown.list, nullptr);
    QTest::mouseClick(shown.window->findChild<QPushButton*>("btn_ok"), Qt::LeftButton);
    EXPECT_TRUE(rig.host.SelectStates().empty());
    EXPECT_EQ(QSettings().value("scan_mode").toInt(), 5);
    EXPECT_EQ(QSettings().value("selected_scanner").toString(), "PNM file reader");
}

// The window opens at once with the copy of the last listing and takes the fresh listing
// when it comes, keeping the row the user has highlighted meanwhile.
TEST(SelectionFromCache, OpensAtOnceThenShowsTheFreshListing)
{
    ScannerRig rig("device flat\nmodel Fault Flat\nlisting-delay 2000\ndevice zed\nmodel Zed Model\n", {"zemkotest"},
                   {{"zemkotest:old", "Zemko", "Cached Only"}, {"zemkotest:flat", "Zemko", "Fault Flat"},
                    {"zemkotest:zed", "Zemko", "Zed Model"}});
    ShownChoice shown = ShowChoice(rig, 4);
    ASSERT_NE(shown.list, nullptr);
    EXPECT_FALSE(rig.scanner->DevicesKnown()) << "shown before the listing ended";
    ASSERT_EQ(shown.list->model()->rowCount(), 3);
    EXPECT_EQ(SelectedText(shown.list), "Cached Only");
    shown.list->selectionModel()->select(shown.list->model()->index(2, 0), QItemSelectionModel::ClearAndSelect);

    ASSERT_TRUE(PumpUntil([&] { return shown.list->model()->rowCount() == 2; }, 10000));
    EXPECT_EQ(shown.list->model()->index(0, 0).data().toString(), "Fault Flat");
    EXPECT_EQ(SelectedText(shown.list), "Zed Model");
    shown.window->hide();
}
