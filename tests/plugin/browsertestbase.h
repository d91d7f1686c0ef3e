#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "childprocess.h"
#include "ipcprotocol.h"
#include "tempdir.h"

// Runs test pages in the test browser with a chosen copy of the plug-in, in a
// scratch home (HOME and XDG_CONFIG_HOME), optionally beside the scripted peer.
class BrowserTestBase : public ::testing::Test
{
protected:
    struct PageRun {
        int exitCode = -1;
        std::string output;  // the browser's standard output: console lines and plug-in log
        double seconds = 0;
    };

    void SetUp() override;
    void TearDown() override;

    // The plug-in's settings: full logging, then `lines`.
    void WriteSettings(const std::string& lines) const;
    // Full logging, file:// pages (the test pages) allowed, then `lines`.
    void WritePageSettings(const std::string& lines = "") const;

    // Starts the peer under the agent's name and waits until it listens on `socket`.
    void StartPeer(const std::vector<std::string>& env = {});
    void StartPeerOn(ChildProcess& peer, const std::string& socket, const std::vector<std::string>& env,
                     const std::string& log);
    std::string PeerLog() const;

    PageRun RunPage(const std::string& pluginFolder, const std::string& page, const std::string& query = "",
                    int timeoutSeconds = 40, const std::vector<std::string>& env = {});

    // The environment that makes a peer started by the plug-in write our log.
    std::vector<std::string> PeerEnvironment() const;

    // Processes named agentzemko whose program lies in the build tree.
    static std::vector<int> BuildTreeAgents();
    static void KillBuildTreeAgents();

    static bool SocketAccepts(const std::string& path = ZEMKO_SOCKET_PATH);
    static int CountOf(const std::string& text, const std::string& needle);

    TempDir m_home;
    ChildProcess m_peer;
};

#define EXPECT_PAGE_PASSED(run) \
    EXPECT_EQ((run).exitCode, 0) << (run).output.substr((run).output.size() > 6000 ? (run).output.size() - 6000 : 0)
