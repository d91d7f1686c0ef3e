#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "agentclient.h"
#include "detachedstart.h"
#include "tempdir.h"

namespace {

struct ProbeLine {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t session = 0;
};

std::vector<ProbeLine> ReadProbeLines(const std::string& path)
{
    std::vector<ProbeLine> lines;
    std::ifstream file(path);
    ProbeLine line;
    while (file >> line.pid >> line.parent >> line.session)
        lines.push_back(line);
    return lines;
}

// The probe's lines once `count` are there, or what came within 10 s.
std::vector<ProbeLine> WaitForProbeLines(const std::string& path, size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<ProbeLine> lines = ReadProbeLines(path);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = ReadProbeLines(path);
    }
    return lines;
}

class DetachedStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_out = m_dir.File("probe.out");
        setenv("ZEMKO_PROBE_OUT", m_out.c_str(), 1);
        setenv("ZEMKO_PROBE_MS", "0", 1);
    }

    TempDir m_dir;
    std::string m_out;
};

} // namespace

TEST_F(DetachedStart, ProgramsThatCannotRunReportWhy)
{
    std::ofstream(m_dir.File("plain")) << "#!/bin/sh\n";
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {m_dir.File("missing"), ENOENT},
        {m_dir.Path(), EACCES},
        {m_dir.File("plain"), EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_FALSE(StartDetached(c.path));
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left to reap";
}

TEST_F(DetachedStart, ProgramRunsInASessionOfItsOwnAndLeavesNoChild)
{
    ASSERT_TRUE(StartDetached(PROBE));
    const std::vector<ProbeLine> lines = WaitForProbeLines(m_out, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].parent, getpid());
    EXPECT_NE(lines[0].session, getsid(0));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left to reap";
    EXPECT_EQ(errno, ECHILD);
}

// A child of a threaded process that allocates may find the allocator's locks taken
// by threads that no longer exist there; the start must not depend on them.
TEST_F(DetachedStart, StartsWhileOtherThreadsAllocate)
{
    constexpr int kStarts = 40;
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 6; ++i)
        busy.emplace_back([&stop] {
            while (!stop) {
                std::vector<std::string> pieces(64, std::string(200, 'x'));
                std::ostringstream text;
                for (const std::string& piece : pieces)
                    text << piece;
            }
        });
    int started = 0;
    for (int i = 0; i < kStarts; ++i)
        started += StartDetached(PROBE) ? 1 : 0;
    stop = true;
    for (std::thread& thread : busy)
        thread.join();
    EXPECT_EQ(started, kStarts);
    EXPECT_EQ(WaitForProbeLines(m_out, kStarts).size(), static_cast<size_t>(kStarts));
}

// The clients of a page's elements connect together: one agent must come of it.
TEST_F(DetachedStart, ClientsStartingTogetherStartTheAgentOnce)
{
    // A name no other test's probe has, since a running program of that name counts.
    const std::string agent = m_dir.File("zemko-probe-" + std::to_string(getpid()));
    std::filesystem::copy_file(PROBE, agent);
    setenv("ZEMKO_PROBE_MS", "1000", 1);
    std::vector<std::thread> clients;
    for (int i = 0; i < 12; ++i)
        clients.emplace_back([&agent] { CAgentClient::StartAgentIfMissing(agent); });
    for (std::thread& client : clients)
        client.join();
    // Every start has executed its program by now; a second one writes its line at once.
    ASSERT_EQ(WaitForProbeLines(m_out, 1).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadProbeLines(m_out).size(), 1u);
}
