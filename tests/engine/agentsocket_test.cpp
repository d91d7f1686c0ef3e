#include <gtest/gtest.h>

#include <sys/stat.h>

#include "childprocess.h"
#include "plugintestclient.h"
#include "tempdir.h"

// The agent as the plug-in starts it: it serves the fixed socket, for its user alone.
TEST(AgentSocket, TheStartedAgentServesTheSocketForItsUserAlone)
{
    TempDir dir;
    dir.WriteAgentSettings("[General]\n");
    ChildProcess agent;
    ASSERT_TRUE(agent.Start(AGENTZEMKO, AGENTZEMKO, {},
                            {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.Path(), "XDG_CACHE_HOME=" + dir.Path(),
                             "SANE_CONFIG_DIR=" + dir.Path()},
                            dir.File("stdout.txt")));
    // Until the agent has bound the path, a file left by an earlier agent may stand there.
    PluginTestClient client;
    ASSERT_TRUE(WaitUntil([&] {
        client.Close();
        return client.Connect(ZEMKO_SOCKET_PATH, 0) && client.ServerPid() == agent.Pid();
    }, 10000));
    struct stat status;
    ASSERT_EQ(stat(ZEMKO_SOCKET_PATH, &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    ASSERT_TRUE(client.Send(MakeRequest(Wire(Command::Ping))));
    ASSERT_TRUE(client.Send(MakeRequest(Wire(Command::GetScanner))));
    IpcResponse record;
    ASSERT_TRUE(client.Receive(record, 5000));
    EXPECT_EQ(record.nCmd, Wire(Command::GetScanner));
    EXPECT_TRUE(agent.Running());
}
