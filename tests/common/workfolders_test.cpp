#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "childprocess.h"
#include "tempdir.h"
#include "workfolders.h"

namespace {

namespace fs = std::filesystem;

struct FolderMode {
    std::string path;
    unsigned mode;
    uid_t owner;
};

FolderMode Status(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return {path, 0, 0};
    return {path, static_cast<unsigned>(status.st_mode & 07777), status.st_uid};
}

// A shared sticky folder like /tmp, a runtime folder of our own, and a place that a
// planted link points to.
class WorkFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as a second user";
        ASSERT_EQ(chmod(m_shared.Path().c_str(), 01777), 0);
        fs::create_directory(Elsewhere());
        ASSERT_EQ(chmod(Elsewhere().c_str(), 0777), 0);
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        m_savedRuntime = runtime ? runtime : "";
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
    }

    void TearDown() override
    {
        if (m_savedRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
    }

    std::string Root() const { return m_shared.File("zemko"); }
    std::string Elsewhere() const { return m_shared.File("elsewhere"); }
    std::string PrivateRoot() const { return m_runtime.File("zemko"); }

    TempDir m_shared;
    TempDir m_runtime;
    std::string m_savedRuntime;
};

} // namespace

// Whatever another user or an old run left at the root, the agent gets four folders
// of its own, 0700, and the file it writes lands in them and nowhere else.
TEST_F(WorkFoldersTest, EveryRootStateGivesFoldersOfOurOwn)
{
    struct Case {
        std::string name;
        std::function<void(const std::string& root)> prepare;
        bool keepsRoot;
    };
    const std::string elsewhere = Elsewhere();
    const Case cases[] = {
        {"missing", [](const std::string&) {}, true},
        {"ours, private", [](const std::string& root) { mkdir(root.c_str(), 0700); }, true},
        {"ours, open to all", [](const std::string& root) { mkdir(root.c_str(), 0777); chmod(root.c_str(), 0777); }, true},
        {"ours, a planted stage link",
         [&](const std::string& root) {
             mkdir(root.c_str(), 0700);
             symlink(elsewhere.c_str(), (root + "/scan").c_str());
         },
         false},
        {"ours, a link", [&](const std::string& root) { symlink(elsewhere.c_str(), root.c_str()); }, false},
        {"ours, a file", [](const std::string& root) { std::ofstream(root) << "x"; }, false},
        {"another user's folder", [](const std::string& root) { ASSERT_TRUE(RunAsNobody({"mkdir", "-m", "0777", root})); }, false},
        {"another user's link", [&](const std::string& root) { ASSERT_TRUE(RunAsNobody({"ln", "-s", elsewhere, root})); }, false},
        {"another user's folder with planted stages",
         [&](const std::string& root) {
             ASSERT_TRUE(RunAsNobody({"mkdir", "-m", "0777", root}));
             ASSERT_TRUE(RunAsNobody({"ln", "-s", elsewhere, root + "/scan"}));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Root());
        fs::remove_all(PrivateRoot());
        c.prepare(Root());
        const CWorkFolders folders = CWorkFolders::Open(WorkPaths::Under(Root()));
        const std::string expectedRoot = c.keepsRoot ? Root() : PrivateRoot();
        EXPECT_EQ(folders.Paths().root, expectedRoot);
        for (const CWorkFolder* folder : {&folders.Root(), &folders.Scan(), &folders.Process(), &folders.Print()}) {
            ASSERT_TRUE(folder->IsOpen());
            const FolderMode status = Status(folder->Path());
            EXPECT_EQ(status.mode, 0700u) << status.path;
            EXPECT_EQ(status.owner, geteuid()) << status.path;
        }
        std::string page;
        ASSERT_TRUE(folders.Scan().WriteFile(".png", {1, 2, 3}, page));
        EXPECT_EQ(page.rfind(expectedRoot + "/scan/", 0), 0u) << page;
        EXPECT_EQ(Status(page).mode, 0600u);
        EXPECT_TRUE(fs::is_empty(Elsewhere()));
    }
}

TEST_F(WorkFoldersTest, WithoutARuntimeFolderTheRootIsAFreshPrivateFolder)
{
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(RunAsNobody({"mkdir", "-m", "0777", Root()}));
    const CWorkFolders folders = CWorkFolders::Open(WorkPaths::Under(Root()));
    const std::string root = folders.Paths().root;
    EXPECT_TRUE(std::regex_match(root, std::regex("/tmp/zemko-" + std::to_string(geteuid()) + "-[A-Za-z0-9]{6}")))
        << root;
    EXPECT_EQ(Status(root).mode, 0700u);
    EXPECT_TRUE(folders.Print().IsOpen());
    fs::remove_all(root);
}

// Files are made new under random names, read and deleted only inside their folder,
// and a link planted in a folder is never followed.
TEST_F(WorkFoldersTest, FilesStayInsideTheirFolder)
{
    const CWorkFolders folders = CWorkFolders::Open(WorkPaths::Under(Root()));
    const CWorkFolder& scan = folders.Scan();
    std::string first;
    std::string second;
    ASSERT_TRUE(scan.WriteFile(".jpg", {7}, first));
    ASSERT_TRUE(scan.WriteFile(".jpg", {8}, second));
    const std::regex name(scan.Path() + "/[0-9a-f]{32}\\.jpg");
    EXPECT_TRUE(std::regex_match(first, name)) << first;
    EXPECT_NE(first, second);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(scan.ReadFile(first, bytes));
    EXPECT_EQ(bytes, std::vector<unsigned char>{7});

    const std::string secret = m_shared.File("secret");
    std::ofstream(secret) << "secret";
    const std::string planted = scan.Path() + "/planted.png";
    ASSERT_EQ(symlink(secret.c_str(), planted.c_str()), 0);
    struct Refusal {
        const char* what;
        std::string path;
    };
    for (const Refusal& r : {Refusal{"a planted link", planted}, Refusal{"a file outside", secret},
                             Refusal{"a path climbing out", scan.Path() + "/../process/x"},
                             Refusal{"another stage's file", folders.Process().Path() + "/x"}}) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(scan.ReadFile(r.path, bytes));
    }
    EXPECT_FALSE(scan.Remove(secret));
    EXPECT_TRUE(fs::exists(secret));
    EXPECT_TRUE(scan.Remove(planted));
    EXPECT_TRUE(fs::exists(secret));
    EXPECT_TRUE(scan.Remove(first));
    EXPECT_FALSE(fs::exists(first));
}

// A sweep of a stage folder removes our own files and links, never what a link points
// to, another user's file or a sub-folder.
TEST_F(WorkFoldersTest, RemovingOurFilesLeavesLinkTargetsOtherUsersFilesAndFolders)
{
    const CWorkFolders folders = CWorkFolders::Open(WorkPaths::Under(Root()));
    const CWorkFolder& print = folders.Print();
    std::string page;
    ASSERT_TRUE(print.WriteFile(".png", {1}, page));
    const std::string target = m_shared.File("target");
    std::ofstream(target) << "target";
    ASSERT_EQ(symlink(target.c_str(), (print.Path() + "/link.png").c_str()), 0);
    const std::string theirs = print.Path() + "/theirs.png";
    std::ofstream(theirs) << "theirs";
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    fs::create_directory(print.Path() + "/folder");

    EXPECT_EQ(print.RemoveOurFiles(), 2u);

    EXPECT_FALSE(fs::exists(page));
    EXPECT_FALSE(fs::is_symlink(print.Path() + "/link.png"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(theirs));
    EXPECT_TRUE(fs::is_directory(print.Path() + "/folder"));
}
