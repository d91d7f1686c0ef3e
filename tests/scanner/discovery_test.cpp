#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QSettings>
#include <gtest/gtest.h>
#include <unistd.h>

#include "scannerrig.h"
#include "showcount.h"

namespace {

using Selected = ScanDevice;

QListView* ShownScannerList()
{
    QWidget* window = FindTopLevel("SelectScannerWindow");
    if (!PumpUntil([&] { return window->isVisible(); }, 15000))
        return nullptr;
    return window->findChild<QListView*>("scannerList");
}

// Living SANE workers started by this process.
int ChildWorkers()
{
    int count = 0;
    QDir proc("/proc");
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(pid + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int end = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(end + 2).split(' ');
        if (fields.size() > 1 && line.mid(line.indexOf('(') + 1).startsWith("zemko-sane-wor") &&
            fields[0] != "Z" && fields[1].toInt() == getpid())
            ++count;
    }
    return count;
}

} // namespace

TEST(ScannerDiscovery, TwoDevicesOfOneModelGiveOneEntry)
{
    ScannerRig rig("number_of_devices 2\n");
    ASSERT_TRUE(rig.WaitListed());
    rig.RequestChoice(9);
    QListView* list = ShownScannerList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "frontend-tester");
    EXPECT_EQ(rig.scanner->Directory().Selected(), (Selected{"frontend-tester", "test:0"}));
}

struct RememberedCase {
    const char* setting;  // null: no setting
    Selected expected;
};

void PrintTo(const RememberedCase& c, std::ostream* os)
{
    *os << (c.setting ? c.setting : "(none)");
}

class RememberedScanner : public testing::TestWithParam<RememberedCase> {};

TEST_P(RememberedScanner, MatchesModelInAnyCaseElseTakesFirst)
{
    ScannerRig rig("number_of_devices 1\n", {"test", "pnm"});
    ASSERT_TRUE(rig.WaitListed());
    if (GetParam().setting)
        QSettings().setValue("selected_scanner", GetParam().setting);
    EXPECT_EQ(rig.scanner->Directory().Selected(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, RememberedScanner,
                         testing::Values(RememberedCase{nullptr, {"PNM file reader", "pnm:0"}},
                                         RememberedCase{"FRONTEND-TESTER", {"frontend-tester", "test:0"}},
                                         RememberedCase{"Frontend-Tester", {"frontend-tester", "test:0"}},
                                         RememberedCase{"pnm FILE reader", {"PNM file reader", "pnm:0"}},
                                         RememberedCase{"unplugged scanner", {"PNM file reader", "pnm:0"}}));

TEST(ScannerDiscovery, NoDevicesGiveEmptySelection)
{
    ScannerRig rig("", {});
    ASSERT_TRUE(rig.WaitListed());
    EXPECT_EQ(rig.scanner->Directory().Selected(), Selected{});
}

TEST(ScannerSettings, ScanModeOneForgetsScannerFiveKeepsIt)
{
    ScannerRig rig("number_of_devices 1\n");
    EXPECT_EQ(rig.scanner->GetScanMode(), ScanMode::Ask);
    EXPECT_EQ(rig.scanner->GetNameSelectedScanner(), L"");

    QSettings().setValue("selected_scanner", "frontend-tester");
    rig.scanner->SetScanMode(ScanMode::Remembered);
    EXPECT_EQ(rig.scanner->GetScanMode(), ScanMode::Remembered);
    EXPECT_EQ(rig.scanner->GetNameSelectedScanner(), L"frontend-tester");

    rig.scanner->SetScanMode(ScanMode::Ask);
    EXPECT_EQ(rig.scanner->GetScanMode(), ScanMode::Ask);
    EXPECT_FALSE(QSettings().contains("selected_scanner"));
    EXPECT_EQ(rig.scanner->GetNameSelectedScanner(), L"");
}

TEST(ScannerDiscovery, ChoiceWithEmptyTableWaitsThenShowsEmptyList)
{
    ScannerRig rig("", {});
    ASSERT_TRUE(rig.WaitListed());
    QWidget* wait = FindTopLevel("CWaitingDialog");
    ShowCount shown(wait);
    rig.RequestChoice(5);
    QListView* list = ShownScannerList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shown.Count(), 1);
    EXPECT_FALSE(wait->isVisible());
    EXPECT_EQ(list->model()->rowCount(), 0);
}

TEST(ScannerDiscovery, ScanAndChoiceWaitingForOneListingAreBothCarriedOut)
{
    ScannerRig rig("", {});
    ASSERT_TRUE(rig.WaitListed());
    CScanJob job = MakeJob(3, FaxTypeGray, 6);
    rig.RequestScan(job);
    rig.RequestChoice(8);
    ASSERT_NE(ShownScannerList(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return rig.CycleOver(); }, 5000));
    const auto states = rig.host.ScanStates();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].connection, 6);
    EXPECT_EQ(states[0].state, -2);
    // The scanner takes requests again.
    rig.RequestScan(job);
    EXPECT_EQ(rig.scanner->GetCurrentJobId(), 3);
}

// A listing loads every backend there is: its worker ends with it, while the scan worker
// stays for the next scan.
TEST(ScannerDiscovery, TheListingWorkerEndsWithItsListing)
{
    ScannerRig rig("number_of_devices 2\n");
    ASSERT_TRUE(rig.WaitListed());
    EXPECT_TRUE(PumpUntil([] { return ChildWorkers() == 1; }, 5000)) << ChildWorkers();
    ASSERT_TRUE(rig.OpenCycle(4, FaxTypeGray, 6));
    ASSERT_TRUE(rig.Scan());
    EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    rig.RemovePages();
}

// The scan description is JSON the page can parse whatever bytes the model name holds.
TEST(ScanDescription, AnyModelNameGivesValidJson)
{
    const std::string names[] = {"frontend-tester", "Scan \"Pro\" 5", "C:\\scan\\", "Mod\xe8le \xab" "1\xbb",
                                 "tab\tnew\nline", "</script>{"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const QByteArray json = QString::fromStdWString(CScanSession::FormattedDescription(name, 300)).toUtf8();
        QJsonParseError error;
        const QJsonObject parsed = QJsonDocument::fromJson(json, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json.constData();
        EXPECT_EQ(parsed.value("name").toString(), QString::fromLatin1(name.c_str()));
        EXPECT_EQ(parsed.value("dpi").toString(), "300");
        EXPECT_EQ(parsed.value("mode").toString(), "5");
        EXPECT_EQ(parsed.value("cs").toString(), "1");
    }
}
