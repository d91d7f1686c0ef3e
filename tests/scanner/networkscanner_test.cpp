// Network scanners through Debian's saned on loopback, serving our own test backend: listed
// by the network group, a page that stops in the middle when saned dies, and saned back.

#include <gtest/gtest.h>

#include "saneconfigdir.h"
#include "sanedserver.h"
#include "workerprocess.h"

namespace {

constexpr int kAnswerMs = 10000;
const std::vector<std::string> kFlat = {"model Net Flat", "resolutions 75", "flatbed blank"};

// The agent's side: a SANE configuration that asks `server` through the net backend.
struct NetworkClient {
    explicit NetworkClient(const SanedServer& server)
    {
        sane.Write({}, {"net"});
        sane.WriteFile("net.conf", server.NetConf());
    }
    SaneConfigDir sane;
};

// Takes the answers of reads, the one already asked for first, until the frame ends (true)
// or an answer keeps the reader waiting `silenceMs` (false).
bool ReadFrame(WorkerProcess& worker, bool asked, int silenceMs, size_t& bytes, ScanStatus& status)
{
    for (;;) {
        CWorkerChannel::Message answer;
        if ((!asked && !worker.Send(WorkerCommand::Read, CWorkerPayload())) ||
            worker.Receive(answer, silenceMs) != CWorkerChannel::Received::Message)
            return false;
        asked = false;
        bytes += answer.payload.Bytes().size();
        status = answer.status;
        if (status != ScanStatus::Good)
            return true;
    }
}

} // namespace

TEST(NetworkScanner, ListedByTheNetworkGroupOnly)
{
    SaneConfigDir served;
    served.Write({{"flat", kFlat}});
    SanedServer saned(served);
    ASSERT_TRUE(saned.Start()) << ReadFileText(served.File("saned.log"));
    NetworkClient client(saned);
    for (const char* group : {"network", "local"}) {
        WorkerProcess worker;
        ASSERT_TRUE(worker.Start({"--backends", group}, client.sane.Environment(), kAnswerMs));
        std::vector<WorkerProcess::Device> devices;
        ASSERT_TRUE(worker.List(kAnswerMs, devices)) << group;
        const size_t expected = std::string(group) == "network" ? 1 : 0;
        ASSERT_EQ(devices.size(), expected) << group;
        if (expected) {
            EXPECT_EQ(devices[0].name, saned.DeviceName("flat"));
        }
    }
}

// saned dies in the middle of a page that has stopped coming: the page never ends as a whole
// one, and the worker ends once dropped; once saned is back, a new worker scans the whole page.
TEST(NetworkScanner, SanedKilledMidPageThenBack)
{
    SaneConfigDir served;
    std::vector<std::string> stalling = kFlat;
    stalling.push_back("hang read forever after 65536");
    served.Write({{"flat", stalling}});
    SanedServer saned(served);
    ASSERT_TRUE(saned.Start()) << ReadFileText(served.File("saned.log"));
    NetworkClient client(saned);
    {
        WorkerProcess worker;
        ASSERT_TRUE(worker.Start({}, client.sane.Environment(), kAnswerMs));
        ASSERT_TRUE(worker.StartFrame(saned.DeviceName("flat"), kAnswerMs));
        size_t bytes = 0;
        ScanStatus status = ScanStatus::Good;
        ASSERT_FALSE(ReadFrame(worker, false, 1500, bytes, status)) << "the page did not stop";
        saned.Stop();
        // The net backend reads nothing more, for ever: the page never ends well, and the
        // worker the agent gives up on goes.
        const bool ended = ReadFrame(worker, true, 2000, bytes, status);
        EXPECT_TRUE(!ended || (status != ScanStatus::Good && status != ScanStatus::Eof)) << int(status);
        EXPECT_GE(bytes, 65536u);
        worker.CloseChannel();
        EXPECT_TRUE(worker.WaitEnded(4000));
    }

    served.Write({{"flat", kFlat}});
    ASSERT_TRUE(saned.Start(saned.Address())) << ReadFileText(served.File("saned.log"));
    WorkerProcess worker;
    ASSERT_TRUE(worker.Start({}, client.sane.Environment(), kAnswerMs));
    ASSERT_TRUE(worker.StartFrame(saned.DeviceName("flat"), kAnswerMs));
    size_t bytes = 0;
    ScanStatus status = ScanStatus::Good;
    ASSERT_TRUE(ReadFrame(worker, false, kAnswerMs, bytes, status));
    EXPECT_EQ(status, ScanStatus::Eof);
    EXPECT_GT(bytes, 65536u * 4);
}
