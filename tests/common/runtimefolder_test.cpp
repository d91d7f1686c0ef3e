/*
 * Checks which folder may hold the fallback socket, acting as root against files made by a second
 * user. The fixture builds a world-writable sticky folder and a runtime folder and saves
 * XDG_RUNTIME_DIR. The test then walks a table of cases: it resets the state, lets the case spoil
 * one thing, and asks SocketCandidates and ChooseSocketPath for their answer. The reset has to
 * come before each case's own step, because the cases share the folders and the environment
 * variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "childprocess.h"
#include "ipcprotocol.h"
#include "tempdir.h"
#include "workpaths.h"

namespace {

namespace fs = std::filesystem;

// A shared sticky folder like /tmp and a runtime folder of our own, set as
// XDG_RUNTIME_DIR for the test.
class RuntimeFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as a second user";
        ASSERT_EQ(chmod(m_shared.Path().c_str(), 01777), 0);
        fs::create_directory(m_shared.File("elsewhere"));
        // create_directory is subject to the umask, so the mode is set again to be exactly 0777.
        ASSERT_EQ(chmod(m_shared.File("elsewhere").c_str(), 0777), 0);
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        m_savedRuntime = runtime ? runtime : "";
    }

    void TearDown() override
    {
        // An unset and an empty variable are both saved as an empty string, and both come back as
        // unset.
        if (m_savedRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
    }

    TempDir m_shared;
    TempDir m_runtime;
    std::string m_savedRuntime;
};

struct FolderMode {
    unsigned mode;
    uid_t owner;
};

// lstat reports a link itself, not its target. A missing path gives mode 0 and owner 0; as the
// tests run as root, owner 0 would match, so the mode check is what catches it. The mask keeps the
// sticky and set-id bits, so 01700 would not pass for 0700.
FolderMode Status(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return {0, 0};
    return {static_cast<unsigned>(status.st_mode & 07777), status.st_uid};
}

} // namespace

// A client would talk to whoever listens in the folder of the fallback socket: only a
// folder of our own that nobody else may enter is used, and the agent listens where
// clients look.
TEST_F(RuntimeFolderTest, FallbackSocketLivesOnlyInAPrivateFolderOfOurOwn)
{
    // For root this is /tmp/zemko-0-run.
    const std::string fallback = "/tmp/zemko-" + std::to_string(geteuid()) + "-run";
    const std::string foreign = m_shared.File("foreign");
    const std::string link = m_shared.File("link");
    const std::string elsewhere = m_shared.File("elsewhere");
    const std::string runtime = m_runtime.Path();
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::string folder;  // where the fallback socket lives; empty: nowhere
    };
    const Case cases[] = {
        {"our runtime folder", [] {}, runtime},
        {"another user's runtime folder",
         [&] {
             // The mode is already 0700, so the owner alone makes this folder unfit.
             ASSERT_TRUE(RunAsNobody({"mkdir", "-m", "0700", foreign}));
             setenv("XDG_RUNTIME_DIR", foreign.c_str(), 1);
         },
         fallback},
        {"a runtime folder open to all", [&] { ASSERT_EQ(chmod(runtime.c_str(), 0777), 0); }, fallback},
        {"a runtime folder that is a link",
         [&] {
             // The target is the good runtime folder, so the link itself is the reason for
             // refusal.
             ASSERT_EQ(symlink(runtime.c_str(), link.c_str()), 0);
             setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
         },
         fallback},
        {"no runtime folder", [] { unsetenv("XDG_RUNTIME_DIR"); }, fallback},
        {"no runtime folder, another user's folder at the fallback",
         [&] {
             unsetenv("XDG_RUNTIME_DIR");
             ASSERT_TRUE(RunAsNobody({"mkdir", "-m", "0777", fallback}));
         },
         ""},
        {"no runtime folder, another user's link at the fallback",
         [&] {
             unsetenv("XDG_RUNTIME_DIR");
             ASSERT_TRUE(RunAsNobody({"ln", "-s", elsewhere, fallback}));
         },
         ""},
    };
    const std::string taken = m_shared.File("zemkosocket");
    // Another user's file occupies the preferred path, which makes ChooseSocketPath look for a
    // fallback.
    ASSERT_TRUE(RunAsNobody({"touch", taken}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link without following it, so elsewhere outlives the planted link.
        fs::remove_all(fallback);
        fs::remove_all(foreign);
        fs::remove(link);
        ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        c.prepare();

        const std::vector<std::string> candidates = WorkPaths::SocketCandidates();
        if (c.folder.empty()) {
            EXPECT_EQ(candidates, std::vector<std::string>{ZEMKO_SOCKET_PATH});
            // With no fit folder the given path comes back, although it is occupied.
            EXPECT_EQ(ChooseSocketPath(taken), taken);
        } else {
            const std::string socket = c.folder + "/zemkosocket";
            EXPECT_EQ(candidates, (std::vector<std::string>{ZEMKO_SOCKET_PATH, socket}));
            EXPECT_EQ(ChooseSocketPath(taken), socket);
            // The fallback folder was deleted above, so in those cases its presence and mode come
            // from the calls just made.
            const FolderMode status = Status(c.folder);
            EXPECT_EQ(status.mode, 0700u);
            EXPECT_EQ(status.owner, geteuid());
        }
        // Stays empty only if nothing was created through the planted link.
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    // The fallback lies outside both temporary folders, so it is removed by hand.
    fs::remove_all(fallback);
}
