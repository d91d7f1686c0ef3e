// What a listing worker lists: every device whatever another reports, and only its group's
// backends, so that a network host that never answers cannot hold up the local scanners.

#include <QElapsedTimer>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backendgroup.h"
#include "saneconfig.h"
#include "saneconfigdir.h"
#include "silenthost.h"
#include "tempdir.h"
#include "workerprocess.h"
#include "workerprotocol.h"

namespace {

constexpr int kStartMs = 5000;

std::vector<std::string> Names(const std::vector<WorkerProcess::Device>& devices)
{
    std::vector<std::string> names;
    for (const WorkerProcess::Device& device : devices)
        names.push_back(device.name);
    return names;
}

} // namespace

// A model of more than a message's worth, or a name no open could use, never takes the
// listing down: the texts are cut, that device is left out, the others are listed.
TEST(WorkerListing, AnOverlongDeviceNeverHidesTheOthers)
{
    SaneConfigDir sane;
    const std::string longName(WorkerProtocol::kMaxDeviceName + 1, 'n');
    sane.Write({{"first", {"model First"}},
                {"huge", {"model " + std::string((3 << 20) / 2, 'm'), "vendor " + std::string(4096, 'v')}},
                {longName, {"model Long Name"}},
                {"last", {"model Last"}}});
    WorkerProcess worker;
    ASSERT_TRUE(worker.Start({}, sane.Environment(), kStartMs));
    std::vector<WorkerProcess::Device> devices;
    ASSERT_TRUE(worker.List(10000, devices)) << "the listing was lost";
    EXPECT_EQ(Names(devices), (std::vector<std::string>{"zemkotest:first", "zemkotest:huge", "zemkotest:last"}));
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[1].model, std::string(WorkerProtocol::kMaxDeviceText, 'm'));
    EXPECT_EQ(devices[1].vendor, std::string(WorkerProtocol::kMaxDeviceText, 'v'));
    EXPECT_EQ(devices[2].model, "Last");
}

// The local group lists the device on the desk at once while the network backend's host
// stays silent; the network group gives no answer before its deadline.
TEST(WorkerListing, ASilentHostHoldsUpOnlyTheNetworkGroup)
{
    SilentHost host;
    ASSERT_TRUE(host.Listening());
    SaneConfigDir sane;
    sane.Write({{"desk", {"model Desk Scanner"}}}, {"net", "zemkotest"});
    sane.WriteFile("net.conf", "connect_timeout = 3\n" + host.Address() + "\n");

    WorkerProcess network;
    ASSERT_TRUE(network.Start({"--backends", "network"}, sane.Environment(), kStartMs));
    ASSERT_TRUE(network.Send(WorkerCommand::List, CWorkerPayload()));

    QElapsedTimer clock;
    clock.start();
    WorkerProcess local;
    ASSERT_TRUE(local.Start({"--backends", "local"}, sane.Environment(), kStartMs));
    std::vector<WorkerProcess::Device> devices;
    ASSERT_TRUE(local.List(5000, devices));
    EXPECT_LE(clock.elapsed(), 2000);
    EXPECT_EQ(Names(devices), (std::vector<std::string>{"zemkotest:desk"}));

    CWorkerChannel::Message answer;
    EXPECT_EQ(network.Receive(answer, 1000), CWorkerChannel::Received::TimedOut) << "the silent host answered";
}

struct DirsCase {
    const char* name;
    const char* variable;  // null: unset
    std::vector<std::string> dirs;
};

void PrintTo(const DirsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaneConfigDirs : public testing::TestWithParam<DirsCase>
{
protected:
    void TearDown() override { unsetenv("SANE_CONFIG_DIR"); }
};

TEST_P(SaneConfigDirs, FollowLibsane)
{
    if (GetParam().variable)
        setenv("SANE_CONFIG_DIR", GetParam().variable, 1);
    else
        unsetenv("SANE_CONFIG_DIR");
    EXPECT_EQ(SaneConfig::Dirs(), GetParam().dirs);
}

INSTANTIATE_TEST_SUITE_P(
    Variable, SaneConfigDirs,
    testing::Values(DirsCase{"Unset", nullptr, {".", "/etc/sane.d"}}, DirsCase{"One", "/a", {"/a"}},
                    DirsCase{"Two", "/a:/b", {"/a", "/b"}},
                    DirsCase{"TrailingColonAddsTheDefaults", "/a:", {"/a", ".", "/etc/sane.d"}}),
    [](const testing::TestParamInfo<DirsCase>& info) { return info.param.name; });

// The first dll.conf and the first dll.d found count, as libsane reads them; each group
// takes its share of them.
TEST(SaneConfigBackends, FirstFilesFoundAndTheirGroups)
{
    TempDir first;
    TempDir second;
    mkdir(first.File("dll.d").c_str(), 0700);
    mkdir(second.File("dll.d").c_str(), 0700);
    std::ofstream(first.File("dll.d/b-airscan")) << "airscan\n";
    std::ofstream(first.File("dll.d/a-vendor")) << "# a vendor's backend\n  vendor  \n";
    std::ofstream(first.File("dll.d/.hidden")) << "hidden\n";
    std::ofstream(first.File("dll.d/old~")) << "old\n";
    std::ofstream(second.File("dll.conf")) << "# comment\nnet\n zemkotest # ours\n\nescl\nnet\n";
    std::ofstream(second.File("dll.d/ignored")) << "ignored\n";
    const std::vector<std::string> backends = SaneConfig::ConfiguredBackends({first.Path(), second.Path()});
    EXPECT_EQ(backends, (std::vector<std::string>{"net", "zemkotest", "escl", "vendor", "airscan"}));
    EXPECT_EQ(BackendGroups::Select(BackendGroup::Local, backends), (std::vector<std::string>{"zemkotest", "vendor"}));
    EXPECT_EQ(BackendGroups::Select(BackendGroup::Network, backends),
              (std::vector<std::string>{"net", "escl", "airscan"}));
    EXPECT_EQ(BackendGroups::Select(BackendGroup::All, backends), backends);
}

TEST(SaneConfigBackends, ADevicesGroupIsItsBackends)
{
    EXPECT_EQ(BackendGroups::OfDevice("net:127.0.0.1:zemkotest:flat"), BackendGroup::Network);
    EXPECT_EQ(BackendGroups::OfDevice("airscan:e0:Zemko Net"), BackendGroup::Network);
    EXPECT_EQ(BackendGroups::OfDevice("zemkotest:net"), BackendGroup::Local);
    EXPECT_EQ(BackendGroups::OfDevice("genesys:libusb:001:005"), BackendGroup::Local);
    EXPECT_EQ(BackendGroups::OfDevice("escl"), BackendGroup::Network);
}
