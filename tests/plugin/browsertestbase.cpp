/*
 * Runs a test page in a separate browser process and collects its exit code, output and run time.
 * SetUp writes settings into the scratch home and kills leftover agents; a test may then start the
 * scripted peer before it calls RunPage. TearDown ends the peer and any agent still running from
 * the build tree. Processes are found through /proc.
 */
#include "browsertestbase.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "zemkoversion.h"

namespace {

std::string ExecutableOf(const std::string& pid)
{
    char target[4096];
    // readlink() adds no terminator, so the text is built from the returned size. A failure, such
    // as a process that has just ended, gives an empty path.
    ssize_t size = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof(target) - 1);
    return size > 0 ? std::string(target, static_cast<size_t>(size)) : std::string();
}

std::string ProgramNameOf(const std::string& pid)
{
    // Arguments in cmdline are separated by null bytes, so the text before the first one is the
    // program: "/opt/x/agentzemko" gives "agentzemko".
    std::string cmdline = ReadFileText("/proc/" + pid + "/cmdline");
    std::string program = cmdline.substr(0, cmdline.find('\0'));
    size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

} // namespace

void BrowserTestBase::SetUp()
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "The browser hosts plug-ins only on X: run under xvfb-run";
    ASSERT_FALSE(m_home.Path().empty());
    WritePageSettings();
    KillBuildTreeAgents();
}

void BrowserTestBase::WriteSettings(const std::string& lines) const
{
    m_home.WriteAgentSettings("[General]\nlog-level=4\n" + lines);
}

void BrowserTestBase::WritePageSettings(const std::string& lines) const
{
    WriteSettings("allowed-origins=file://\n" + lines);
}

void BrowserTestBase::TearDown()
{
    // This comes before the kill below, so that Running() tells whether the peer had ended by
    // itself.
    if (HasFailure() && m_peer.Pid() > 0) {
        std::cout << "peer " << (m_peer.Running() ? "still running" : "had ended") << "\npeer log:\n" << PeerLog()
                  << "peer output:\n" << ReadFileText(m_home.File("peer.log.out")) << std::endl;
    }
    if (m_peer.Pid() > 0) {
        m_peer.Kill();
        unlink(ZEMKO_SOCKET_PATH);
    }
    KillBuildTreeAgents();
}

std::vector<std::string> BrowserTestBase::PeerEnvironment() const
{
    return {"ZEMKO_PEER_LOG=" + m_home.File("peer.log"), "ZEMKO_PEER_LIFETIME=90"};
}

void BrowserTestBase::StartPeer(const std::vector<std::string>& env)
{
    StartPeerOn(m_peer, ZEMKO_SOCKET_PATH, env, m_home.File("peer.log"));
}

void BrowserTestBase::StartPeerOn(ChildProcess& peer, const std::string& socket, const std::vector<std::string>& env,
                                  const std::string& log)
{
    std::vector<std::string> all = {"ZEMKO_PEER_LOG=" + log, "ZEMKO_PEER_LIFETIME=90", "ZEMKO_PEER_SOCKET=" + socket};
    all.insert(all.end(), env.begin(), env.end());
    // bind() fails on a path that already exists, so a leftover socket file must go before the
    // peer starts.
    unlink(socket.c_str());
    ASSERT_TRUE(peer.Start(TEST_PEER, "agentzemko", {}, all, log + ".out"));
    // The successful probe is a real connection, which tests counting "accept conn=" must include.
    // A failed assertion leaves only this function, not the calling test.
    ASSERT_TRUE(WaitUntil([&] { return SocketAccepts(socket); }, 5000)) << ReadFileText(log);
}

std::string BrowserTestBase::PeerLog() const
{
    return ReadFileText(m_home.File("peer.log"));
}

BrowserTestBase::PageRun BrowserTestBase::RunPage(const std::string& pluginFolder, const std::string& page,
                                                  const std::string& query, int timeoutSeconds,
                                                  const std::vector<std::string>& env)
{
    std::vector<std::string> all = {"HOME=" + m_home.Path(), "XDG_CONFIG_HOME=" + m_home.Path(),
                                    "QT_QPA_PLATFORM=xcb"};
    std::vector<std::string> peer = PeerEnvironment();
    all.insert(all.end(), peer.begin(), peer.end());
    all.insert(all.end(), env.begin(), env.end());
    if (const char* preload = getenv("ZEMKO_BROWSER_PRELOAD"))
        all.push_back(std::string("LD_PRELOAD=") + preload);
    std::string url = std::string("file://") + PAGES_DIR + "/" + page + "?version=" ZEMKO_VERSION +
                      (query.empty() ? "" : "&" + query);
    std::string outputFile = m_home.File("browser.out");

    PageRun run;
    ChildProcess browser;
    auto start = std::chrono::steady_clock::now();
    // A browser that does not start leaves exitCode at -1, which EXPECT_PAGE_PASSED reports as a
    // failure.
    if (!browser.Start(TEST_BROWSER, "zemkotestbrowser", {pluginFolder, url, std::to_string(timeoutSeconds)}, all,
                       outputFile))
        return run;
    // The browser gets the timeout itself and 15 seconds more to end: for 40, Wait gets 55000.
    // Otherwise exitCode stays -1.
    if (browser.Wait((timeoutSeconds + 15) * 1000) && browser.Exited())
        run.exitCode = browser.ExitCode();
    browser.Kill();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.output = ReadFileText(outputFile);
    return run;
}

std::vector<int> BrowserTestBase::BuildTreeAgents()
{
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    // The closing slash keeps a sibling out: "/b/build/" does not match "/b/build2/agentzemko".
    const std::string tree = std::string(BUILD_TREE) + "/";
    while (struct dirent* entry = readdir(proc)) {
        // atoi() gives 0 for names that are not numbers, such as "self", and these are skipped.
        int pid = atoi(entry->d_name);
        if (pid <= 0 || ProgramNameOf(entry->d_name) != "agentzemko")
            continue;
        if (ExecutableOf(entry->d_name).compare(0, tree.size(), tree) == 0)
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

void BrowserTestBase::KillBuildTreeAgents()
{
    for (int pid : BuildTreeAgents())
        kill(pid, SIGKILL);
    // kill() returns before the process is gone, so the list is polled for up to three seconds.
    WaitUntil([] { return BuildTreeAgents().empty(); }, 3000);
}

bool BrowserTestBase::SocketAccepts(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address;
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // Copying one byte less than the zeroed field holds keeps the path terminated; a longer path
    // is cut.
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

int BrowserTestBase::CountOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    // Matches do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty, or the
    // search would not advance.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}
