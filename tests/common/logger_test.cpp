#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "childprocess.h"
#include "tempdir.h"

namespace {

struct ProbeRun {
    std::string out;
    std::string file;
};

ProbeRun RunProbe(const TempDir& dir, int level, const std::string& logFile, const std::vector<std::string>& commands)
{
    std::vector<std::string> args = {std::to_string(level), logFile.empty() ? "-" : logFile};
    args.insert(args.end(), commands.begin(), commands.end());
    ChildProcess probe;
    const std::string outPath = dir.File("stdout.txt");
    EXPECT_TRUE(probe.Start(LOGGER_PROBE, "logger_probe", args, {}, outPath));
    EXPECT_TRUE(probe.Wait(10000));
    return {ReadFileText(outPath), logFile.empty() ? "" : ReadFileText(logFile)};
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::regex kTime("(?:[1-9]?\\d):(?:[1-5]?\\d):(?:[1-5]?\\d)");

} // namespace

TEST(Logger, BothSinksUseTheirOwnLayout)
{
    TempDir dir;
    ProbeRun run = RunProbe(dir, 4, dir.File("agent.log"), {"msg:4:Start"});
    EXPECT_TRUE(std::regex_match(run.out, std::regex("\\d{1,2}:\\d{1,2}:\\d{1,2} Level= 4 Start \r\n"))) << run.out;
    EXPECT_TRUE(std::regex_match(run.file, std::regex("\\d{1,2}:\\d{1,2}:\\d{1,2} Level= 4, Start\r\n"))) << run.file;
    std::smatch time;
    ASSERT_TRUE(std::regex_search(run.out, time, std::regex("^[^ ]+")));
    EXPECT_TRUE(std::regex_match(time.str(), kTime)) << "no leading zeros: " << time.str();
}

TEST(Logger, LevelFilter)
{
    struct Case {
        int configured;
        std::string expected;
    };
    const Case cases[] = {
        {0, ""},
        {1, "m1"},
        {2, "m1 m2"},
        {3, "m1 m2 m3"},
        {4, "m1 m2 m3 m4"},
        {-1, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ProbeRun run = RunProbe(dir, c.configured, dir.File("log"), {"msg:1:m1", "msg:2:m2", "msg:3:m3", "msg:4:m4"});
        for (const std::string& text : {run.out, run.file}) {
            std::string seen;
            for (const std::string& line : Lines(text)) {
                std::smatch m;
                ASSERT_TRUE(std::regex_search(line, m, std::regex("Level= \\d,? (m\\d)"))) << line;
                seen += (seen.empty() ? "" : " ") + m[1].str();
            }
            EXPECT_EQ(seen, c.expected) << "level " << c.configured;
        }
    }
}

TEST(Logger, LongMessageIsCutAt999Characters)
{
    TempDir dir;
    ProbeRun run = RunProbe(dir, 1, dir.File("log"), {"long:1500"});
    EXPECT_NE(run.out.find(" " + std::string(999, 'x') + " \r\n"), std::string::npos);
    EXPECT_EQ(run.out.find(std::string(1000, 'x')), std::string::npos);
    EXPECT_NE(run.file.find(", " + std::string(999, 'x') + "\r\n"), std::string::npos);
    EXPECT_EQ(run.file.find(std::string(1000, 'x')), std::string::npos);
}

TEST(Logger, ExistingLogFileGetsASecondFileWithTheTimeAppended)
{
    TempDir dir;
    const std::string path = dir.File("agent.log");
    RunProbe(dir, 3, path, {"msg:3:first"});
    ProbeRun second = RunProbe(dir, 3, path, {"msg:3:second"});
    EXPECT_NE(second.file.find("first"), std::string::npos) << "the first file is left untouched";
    EXPECT_EQ(second.file.find("second"), std::string::npos);

    std::smatch time;
    ASSERT_TRUE(std::regex_search(second.out, time, std::regex("^[^ ]+")));
    // The file name carries a reading of the clock taken at most a second or two earlier.
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        std::string name = entry.path().filename();
        if (name.rfind("agent.log", 0) == 0 && name != "agent.log") {
            EXPECT_TRUE(std::regex_match(name.substr(9), kTime)) << name;
            EXPECT_NE(ReadFileText(entry.path()).find("Level= 3, second\r\n"), std::string::npos);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(Logger, LogFileInMissingDirectoryStillLogsToStandardOutput)
{
    TempDir dir;
    ProbeRun run = RunProbe(dir, 2, dir.File("missing/agent.log"), {"msg:2:still here"});
    EXPECT_NE(run.out.find("Level= 2 still here \r\n"), std::string::npos);
    struct stat st;
    EXPECT_NE(stat(dir.File("missing").c_str(), &st), 0);
}

TEST(Logger, ConcurrentCallersWriteWholeLines)
{
    TempDir dir;
    ProbeRun run = RunProbe(dir, 1, dir.File("log"), {"threads"});
    for (const std::string& text : {run.out, run.file}) {
        std::vector<std::string> lines = Lines(text);
        ASSERT_EQ(lines.size(), 1600u);
        for (const std::string& line : lines)
            ASSERT_TRUE(std::regex_search(line, std::regex("Level= 1,? thread (\\d) line \\d+ ([a-h])\\2{99} ?\r$"))) << line;
    }
}

// The log file is the user's alone, and a link planted at its name leads nowhere.
TEST(Logger, LogFileIsPrivateAndNeverFollowsALink)
{
    TempDir dir;
    const std::string path = dir.File("agent.log");
    RunProbe(dir, 3, path, {"msg:3:private"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const std::string planted = dir.File("planted.log");
    const std::string victim = dir.File("victim");
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    const ProbeRun run = RunProbe(dir, 3, planted, {"msg:3:through a link"});
    EXPECT_NE(run.out.find("Level= 3 through a link \r\n"), std::string::npos);
    EXPECT_NE(stat(victim.c_str(), &st), 0) << "nothing was written through the link";
}

// Another user who made the log's name, and the names it would move on to in the next
// seconds, first never gets a line: the log lands in a new file of our own.
TEST(Logger, NamesAnotherUserMadeFirstAreNeverWritten)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
    const std::string path = dir.File("agent.log");
    std::vector<std::string> planted = {path};
    const time_t now = time(nullptr);
    for (time_t second = now; second < now + 5; ++second) {
        struct tm local {};
        localtime_r(&second, &local);
        planted.push_back(path + std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" +
                          std::to_string(local.tm_sec));
    }
    for (const std::string& name : planted)
        ASSERT_TRUE(RunAsNobody({"install", "-m", "0666", "/dev/null", name})) << name;

    const ProbeRun run = RunProbe(dir, 3, path, {"msg:3:secret"});

    EXPECT_NE(run.out.find("Level= 3 secret \r\n"), std::string::npos);
    for (const std::string& name : planted)
        EXPECT_EQ(ReadFileText(name), "") << name;
    int ours = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        struct stat st;
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        if (entry.path().filename().string().rfind("agent.log", 0) != 0 || st.st_uid != geteuid())
            continue;
        ++ours;
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_NE(ReadFileText(entry.path()).find("Level= 3, secret\r\n"), std::string::npos);
    }
    EXPECT_EQ(ours, 1);
}
