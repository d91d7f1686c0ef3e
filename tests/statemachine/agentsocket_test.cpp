/*
 * Launches the real agent in a scratch configuration, waits for its socket file to appear, checks
 * the file's type and permissions, then talks to it as a client. The agent must still be running
 * at the end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include "childprocess.h"
#include "plugintestclient.h"
#include "tempdir.h"

// The agent as the plug-in starts it: it serves the fixed socket, for its user alone.
TEST(AgentSocket, TheStartedAgentServesTheSocketForItsUserAlone)
{
    TempDir dir;
    dir.WriteAgentSettings("[General]\n");
    // Taken before the launch, so a socket file left by an earlier run, with an older change time,
    // does not end the wait below.
    const time_t started = time(nullptr);
    ChildProcess agent;
    ASSERT_TRUE(agent.Start(AGENTZEMKO, AGENTZEMKO, {},
                            {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.Path(), "SANE_CONFIG_DIR=" + dir.Path()},
                            dir.File("stdout.txt")));
    struct stat status;
    ASSERT_TRUE(WaitUntil([&] { return stat(ZEMKO_SOCKET_PATH, &status) == 0 && status.st_ctime >= started; }, 10000));
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    PluginTestClient client;
    ASSERT_TRUE(client.Connect(ZEMKO_SOCKET_PATH));
    ASSERT_TRUE(client.Send(MakeRequest(ZEMKO_CLIENT_CMD_PING)));
    ASSERT_TRUE(client.Send(MakeRequest(ZEMKO_CLIENT_CMD_GET_SCANNER)));
    IpcResponse record;
    // The first record received must answer the scanner request, so a reply to the ping sent ahead
    // of it would fail the test.
    ASSERT_TRUE(client.Receive(record, 5000));
    EXPECT_EQ(record.nCmd, ZEMKO_CLIENT_CMD_GET_SCANNER);
    EXPECT_TRUE(agent.Running());
}
