#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "childprocess.h"
#include "proclookup.h"
#include "tempdir.h"

namespace {

// A sleeping child whose argv[0] is `argv0`.
std::unique_ptr<ChildProcess> Sleeper(const std::string& argv0)
{
    auto child = std::make_unique<ChildProcess>();
    EXPECT_TRUE(child->Start("/bin/sleep", argv0, {"30"}));
    // The child's cmdline shows argv0 once exec has happened.
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText("/proc/" + std::to_string(child->Pid()) + "/cmdline").rfind(argv0, 0) == 0; }, 3000));
    return child;
}

std::string UniqueName()
{
    return "zmkprobe" + std::to_string(getpid());
}

} // namespace

TEST(ProcLookup, MatchesTheExactBaseNameOnly)
{
    const std::string name = UniqueName();
    struct Case {
        std::string argv0;
        bool matches;
    };
    const Case cases[] = {
        {"/usr/bin/" + name, true},
        {"./" + name, true},
        {name, true},
        {name + "-old", false},
        {"x" + name, false},
        {"/opt/" + name + "/other", false},
    };
    for (const Case& c : cases) {
        auto child = Sleeper(c.argv0);
        EXPECT_EQ(GetProcIdByName(name), c.matches ? child->Pid() : -1) << c.argv0;
        EXPECT_EQ(FindProcIdByName(name, false), c.matches ? child->Pid() : -1) << c.argv0;
    }
    EXPECT_EQ(GetProcIdByName(name), -1);
}

TEST(ProcLookup, OwnProcessIsSkippedOnlyWhenAsked)
{
    const std::string name = UniqueName() + "self";
    TempDir dir;
    ChildProcess probe;
    ASSERT_TRUE(probe.Start(PROCLOOKUP_PROBE, "/some/dir/" + name, {name}, {}, dir.File("out")));
    ASSERT_TRUE(probe.Wait(5000));
    int self = 0, plugin = 0, agent = 0;
    ASSERT_EQ(sscanf(ReadFileText(dir.File("out")).c_str(), "%d %d %d", &self, &plugin, &agent), 3);
    EXPECT_EQ(plugin, self);
    EXPECT_EQ(agent, -1);
}

TEST(ProcLookup, FirstOfTwoInListingOrder)
{
    const std::string name = UniqueName() + "two";
    auto first = Sleeper(name);
    auto second = Sleeper(name);
    const int found = GetProcIdByName(name);
    EXPECT_TRUE(found == first->Pid() || found == second->Pid());
    EXPECT_EQ(found, std::min(first->Pid(), second->Pid())) << "/proc lists live pids in ascending order";
}

// Another user's process of the same name is neither found nor signalled; ours is,
// whichever of the two the listing shows first.
TEST(ProcLookup, MatchesProcessesOfTheOwnUserOnly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as nobody";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string name = UniqueName();
    const std::string program = dir.File(name);
    ASSERT_EQ(symlink("/bin/sleep", program.c_str()), 0);
    ChildProcess foreign;
    ASSERT_TRUE(foreign.Start("/usr/bin/setpriv", "setpriv",
                              {"--reuid=nobody", "--regid=nogroup", "--clear-groups", program, "30"}));
    ASSERT_TRUE(WaitUntil([&] { return ReadFileText("/proc/" + std::to_string(foreign.Pid()) + "/cmdline").rfind(program, 0) == 0; }, 3000));

    struct Case {
        const char* who;
        bool oursRuns;
    };
    for (const Case& c : {Case{"only another user's", false}, Case{"another user's and ours", true}}) {
        SCOPED_TRACE(c.who);
        std::unique_ptr<ChildProcess> ours = c.oursRuns ? Sleeper(program) : nullptr;
        const int expected = ours ? ours->Pid() : -1;
        EXPECT_EQ(FindProcIdByName(name, false), expected);
        EXPECT_EQ(GetProcIdByName(name), expected);
    }
}
