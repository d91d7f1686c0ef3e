// A SANE worker never outlives the agent: stuck inside a backend call it still ends within
// seconds of the agent's death, or of its channel's end, and the device it held is free again.

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <regex>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "childprocess.h"
#include "saneconfigdir.h"
#include "workerprocess.h"

namespace {

constexpr int kEndMs = 4000;

struct StuckCase {
    const char* name;
    const char* fault;  // zemkotest.conf line of the device "stuck"
    std::vector<std::string> parentArgs;
};

void PrintTo(const StuckCase& stuck, std::ostream* os)
{
    *os << stuck.name;
}

const StuckCase kStuck[] = {
    {"InRead", "hang read forever", {"read", "zemkotest:stuck"}},
    {"InListing", "hang list forever", {"list"}},
};

// The device claims a file as a USB device claims its node: only a process that is gone
// lets another open it.
class StuckWorker : public testing::TestWithParam<StuckCase>
{
protected:
    void SetUp() override
    {
        // Orphans come to this process, which reaps them and so sees them end.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        sane.Write({{"stuck", {"model Stuck", "flatbed blank", "claim " + sane.File("claim"), GetParam().fault}}});
    }
    void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }

    bool DeviceIsFree()
    {
        WorkerProcess worker;
        CWorkerChannel::Message answer;
        return worker.Start({}, sane.Environment(), kEndMs) &&
               worker.Call(WorkerCommand::Open, CWorkerPayload().Add(std::string("zemkotest:stuck")), kEndMs, answer) &&
               answer.status == ScanStatus::Good;
    }

    SaneConfigDir sane;
};

pid_t WorkerOf(const std::string& output)
{
    std::smatch found;
    return std::regex_search(output, found, std::regex("worker (\\d+)")) ? pid_t(std::stoi(found[1])) : -1;
}

} // namespace

TEST_P(StuckWorker, EndsWithinSecondsOfTheAgentsDeath)
{
    ChildProcess agent;
    const std::string output = sane.File("agent.log");
    ASSERT_TRUE(agent.Start(WORKER_PARENT, "agent", GetParam().parentArgs, sane.Environment(), output));
    pid_t worker = -1;
    ASSERT_TRUE(WaitUntil([&] { return (worker = WorkerOf(ReadFileText(output))) > 0 || !agent.Running(); }, 10000))
        << ReadFileText(output);
    ASSERT_GT(worker, 0) << ReadFileText(output);
    SleepMs(200);
    QElapsedTimer clock;
    clock.start();
    agent.Kill();
    EXPECT_TRUE(WaitReaped(worker, kEndMs)) << "the worker outlived its agent";
    EXPECT_LE(clock.elapsed(), kEndMs);
    EXPECT_TRUE(DeviceIsFree());
}

TEST_P(StuckWorker, EndsWithinSecondsOfItsChannelsEnd)
{
    WorkerProcess worker;
    ASSERT_TRUE(worker.Start({}, sane.Environment(), kEndMs));
    if (GetParam().parentArgs[0] == "list") {
        ASSERT_TRUE(worker.Send(WorkerCommand::List, CWorkerPayload()));
    } else {
        ASSERT_TRUE(worker.StartFrame("zemkotest:stuck", kEndMs));
        ASSERT_TRUE(worker.Send(WorkerCommand::Read, CWorkerPayload()));
    }
    SleepMs(200);
    QElapsedTimer clock;
    clock.start();
    worker.CloseChannel();
    EXPECT_TRUE(worker.WaitEnded(kEndMs)) << "the worker stayed in its backend";
    EXPECT_LE(clock.elapsed(), kEndMs);
    EXPECT_TRUE(DeviceIsFree());
}

// An agent that dies between starting a worker and the worker's first step leaves it to another
// parent: the worker sees that its parent is not the maker of its socket and ends at once.
TEST(WorkerStart, AWorkerWhoseAgentIsGoneEndsAtOnce)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const std::string program = WorkerProcess::Program();
    const pid_t stepParent = fork();
    if (stepParent == 0) {
        const pid_t worker = fork();
        if (worker == 0) {
            dup2(ends[1], WorkerProtocol::kSocketFd);
            execl(program.c_str(), "zemko-sane-worker", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(worker, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
    }
    close(ends[1]);
    int status = 0;
    const bool ended = WaitReaped(stepParent, kEndMs, &status);
    if (!ended)
        kill(-stepParent, SIGKILL);
    EXPECT_TRUE(ended) << "the worker served a channel nobody made for it";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    CWorkerChannel::Message hello;
    EXPECT_EQ(CWorkerChannel(ends[0]).Receive(hello, 1000), CWorkerChannel::Received::Closed);
    close(ends[0]);
}

INSTANTIATE_TEST_SUITE_P(Backend, StuckWorker, testing::ValuesIn(kStuck),
                         [](const testing::TestParamInfo<StuckCase>& info) { return info.param.name; });
