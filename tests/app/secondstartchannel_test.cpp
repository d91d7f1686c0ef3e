#include <QSignalSpy>
#include <QTest>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "childprocess.h"
#include "secondstartchannel.h"
#include "tempdir.h"

namespace {

constexpr int kAnswerMs = 3000;

// The second start's side runs beside this thread's event loop, which serves the channel.
bool TellWhileServing(const std::string& path)
{
    std::future<bool> told =
        std::async(std::launch::async, [&] { return CSecondStartChannel::TellRunningAgent(path, kAnswerMs); });
    const auto answered = [&] { return told.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    const bool ended = QTest::qWaitFor(answered, 2 * kAnswerMs);
    return ended && told.get();
}

TEST(SecondStartChannel, ASecondStartOfTheUserIsToldOnceAndAnswered)
{
    TempDir folder;
    const std::string path = folder.File("zemko-agent.show");
    CSecondStartChannel channel;
    QSignalSpy secondStarts(&channel, &CSecondStartChannel::EmitSecondStart);
    ASSERT_TRUE(channel.Listen(path));
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_TRUE(TellWhileServing(path));
    EXPECT_EQ(secondStarts.count(), 1);
    EXPECT_TRUE(TellWhileServing(path));
    EXPECT_EQ(secondStarts.count(), 2);
}

TEST(SecondStartChannel, NobodyListeningEndsTheSecondStartAtOnce)
{
    TempDir folder;
    EXPECT_FALSE(CSecondStartChannel::TellRunningAgent(folder.File("zemko-agent.show"), kAnswerMs));
    EXPECT_FALSE(CSecondStartChannel::TellRunningAgent("", kAnswerMs));
}

// Even where the socket is opened to everybody by mistake, another user's request is
// dropped unanswered.
TEST(SecondStartChannel, AnotherUsersRequestShowsNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    TempDir folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    const std::string path = folder.File("zemko-agent.show");
    CSecondStartChannel channel;
    QSignalSpy secondStarts(&channel, &CSecondStartChannel::EmitSecondStart);
    ASSERT_TRUE(channel.Listen(path));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const std::string client = "import socket, sys\n"
                               "s = socket.socket(socket.AF_UNIX)\n"
                               "s.connect(sys.argv[1])\n"
                               "s.sendall(b'A')\n"
                               "s.settimeout(1)\n"
                               "try:\n    sys.exit(0 if s.recv(1) == b'K' else 3)\n"
                               "except OSError:\n    sys.exit(3)\n";
    ChildProcess foreign;
    const std::vector<std::string> command = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                              "/usr/bin/python3", "-c", client, path};
    ASSERT_TRUE(foreign.Start("/usr/bin/setpriv", "setpriv", command));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !foreign.Running(); }, kAnswerMs));
    // 3: connected, and dropped without an answer.
    EXPECT_EQ(foreign.ExitCode(), 3);
    QTest::qWait(100);
    EXPECT_EQ(secondStarts.count(), 0);
}

} // namespace
