#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSettings>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "devicecache.h"
#include "scannerrig.h"
#include "scanwindow.h"
#include "tempdir.h"
#include "workpaths.h"

namespace {

using Devices = std::vector<CSaneClient::Device>;

const CSaneClient::Device kFlat{"zemkotest:flat", "Zemko", "Fault Flat"};
const std::string kFlatConf = "device flat\nmodel Fault Flat\nresolutions 100\nflatbed blank\n";

std::vector<std::string> Names(const Devices& devices)
{
    std::vector<std::string> names;
    for (const auto& device : devices)
        names.push_back(device.name + "|" + device.vendor + "|" + device.model);
    return names;
}

// The model the page's state 1 names.
QString AnnouncedModel(RecordingHost& host)
{
    for (const auto& state : host.ScanStates()) {
        if (state.state == 1)
            return QJsonDocument::fromJson(QString::fromStdWString(state.description).toUtf8())["name"].toString();
    }
    return QString();
}

void RemovePages(RecordingHost& host)
{
    for (const auto& job : host.Jobs())
        std::remove(job.filePath.c_str());
}

} // namespace

TEST(DeviceCache, KeepsTheListingAsItsBytes)
{
    TempDir dir;
    const CDeviceCache cache(dir.File("sub/devices.json"));
    EXPECT_TRUE(cache.Load().empty()) << "no copy yet";
    const Devices devices = {{"net:1", "Zemko", "Mod\xE9le \"A\\B\""}, kFlat};
    ASSERT_TRUE(cache.Save(devices));
    EXPECT_EQ(Names(cache.Load()), Names(devices));
    ASSERT_TRUE(cache.Save({kFlat}));
    EXPECT_EQ(Names(cache.Load()), Names({kFlat})) << "a save replaces the whole copy";
}

// A device too large for the copy is left out of it; the others are read back.
TEST(DeviceCache, NeverWritesMoreThanItReads)
{
    TempDir dir;
    const CDeviceCache cache(dir.File("devices.json"));
    const CSaneClient::Device huge{"zemkotest:huge", "Zemko", std::string((3 << 20) / 2, 'm')};
    ASSERT_TRUE(cache.Save({kFlat, huge, {"net:2", "Zemko", "Second"}}));
    EXPECT_EQ(Names(cache.Load()), Names({kFlat, {"net:2", "Zemko", "Second"}}));
}

// Which scanners a user has is that user's business: the copy and its folder are theirs alone,
// a folder made earlier with wider rights too.
TEST(DeviceCache, OnlyItsUserReadsIt)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("cache").c_str(), 0755), 0);
    const CDeviceCache cache(dir.File("cache/devices.json"));
    ASSERT_TRUE(cache.Save({kFlat}));
    ASSERT_TRUE(cache.Save({kFlat}));
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(stat(dir.File("cache/devices.json").c_str(), &file), 0);
    ASSERT_EQ(stat(dir.File("cache").c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

struct UnreadableCase {
    const char* name;
    std::string content;
    std::vector<std::string> kept;
};

void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceCacheUnreadable : public testing::TestWithParam<UnreadableCase> {};

TEST_P(DeviceCacheUnreadable, KeepsOnlyWholeEntries)
{
    TempDir dir;
    std::ofstream(dir.File("devices.json")) << GetParam().content;
    EXPECT_EQ(Names(CDeviceCache(dir.File("devices.json")).Load()), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeviceCacheUnreadable,
    testing::Values(UnreadableCase{"NotJson", "{\"name\": ", {}},
                    UnreadableCase{"NotAList", R"({"name":"a:1","model":"A"})", {}},
                    UnreadableCase{"EntriesWithoutNameOrModel",
                                   R"([{"model":"A"},{"name":"b:1"},7,{"name":"c:1","vendor":"V","model":"C"}])",
                                   {"c:1|V|C"}},
                    UnreadableCase{"FarTooLarge", "[" + std::string(2 << 20, ' ') + "]", {}}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// After a restart the remembered scanner is opened by its name from the copy of the last
// listing: its window does not wait for a slow (network) listing.
TEST(DeviceCacheScan, RememberedScannerOpensWhileASlowListingRuns)
{
    ScannerRig rig(kFlatConf + "listing-delay 6000\n", {"zemkotest"}, {kFlat});
    QSettings().setValue("selected_scanner", "Fault Flat");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(rig.StartCycle(71, FaxTypeGray, 5));
    EXPECT_LE(clock.elapsed(), 2000);
    EXPECT_FALSE(rig.scanner->DevicesKnown()) << "the listing is still running";
    ASSERT_TRUE(rig.Scan());
    EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(AnnouncedModel(rig.host), "Fault Flat");
    RemovePages(rig.host);
}

// The copy names a device that is gone: its open fails, a fresh listing finds the one
// attached now, and the copy is replaced by that listing.
TEST(DeviceCacheScan, AGoneDeviceIsReplacedByAFreshListing)
{
    const CSaneClient::Device gone{"zemkotest:gone", "Zemko", "Gone Model"};
    ScannerRig rig(kFlatConf + "listing-delay 1500\n", {"zemkotest"}, {gone});
    QSettings().setValue("selected_scanner", "Gone Model");
    ASSERT_TRUE(rig.StartCycle(72, FaxTypeGray, 5));
    EXPECT_TRUE(rig.scanner->DevicesKnown()) << "the window came after the fresh listing";
    ASSERT_TRUE(rig.Scan());
    EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Names(CDeviceCache(DeviceCacheFile()).Load()), Names({kFlat}));
    RemovePages(rig.host);
}

// A device that does not open is passed over for the next one, remembered or not.
class DeadDevice : public testing::TestWithParam<const char*> {};

TEST_P(DeadDevice, NeverHidesAWorkingOne)
{
    ScannerRig rig("device dead\nmodel Aaa Dead\nfail open io-error\n" + kFlatConf, {"zemkotest"});
    ASSERT_TRUE(rig.WaitListed());
    if (*GetParam())
        QSettings().setValue("selected_scanner", GetParam());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(rig.OpenCycle(73, FaxTypeGray, 5));
    EXPECT_LE(clock.elapsed(), 5000) << "no listing in between";
    ASSERT_TRUE(rig.Scan());
    EXPECT_EQ(rig.host.StateCodes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(AnnouncedModel(rig.host), "Fault Flat");
    RemovePages(rig.host);
}

INSTANTIATE_TEST_SUITE_P(Remembered, DeadDevice, testing::Values("", "Aaa Dead"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return *info.param ? "DeadRemembered" : "NoneRemembered";
                         });
