#include <gtest/gtest.h>

#include <QJsonArray>

#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <set>
#include <sys/resource.h>

#include "servicetest.h"

namespace {

const int Connection = 9;
const std::string PastPageLimit = std::to_string(CZemkoSoap::MaxPageBytes + 1);
const std::string AtPageLimit = std::to_string(CZemkoSoap::MaxPageBytes);
const std::string PastPageCount = std::to_string(CZemkoSoap::MaxPrintPages + 1);
const std::string AtPageCount = std::to_string(CZemkoSoap::MaxPrintPages);

std::set<std::string> FolderFiles(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.insert(entry.path().string());
    return names;
}

std::vector<std::string> Drain(std::queue<std::string>& files)
{
    std::vector<std::string> names;
    for (; !files.empty(); files.pop())
        names.push_back(files.front());
    return names;
}

class PrintTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        m_before = PrintFolderFiles();
    }

    void TearDown() override
    {
        for (const std::string& name : PrintFolderFiles())
            if (!m_before.count(name))
                std::filesystem::remove(name);
    }

    std::set<std::string> PrintFolderFiles() const { return FolderFiles(m_printFolder.Path()); }

    // Runs one download; the names it handed out, in order.
    std::vector<std::string> Load(int expectedResult, const std::string& request = "doc-17")
    {
        CPrintJob job;
        job.connection = Connection;
        job.apiKey = "print-key";
        job.printingRequest = request;
        std::queue<std::string> files;
        EXPECT_EQ(expectedResult, m_soap.LoadImagesForPrint(job, files));
        return Drain(files);
    }

    // The pages the service sent in its last answer, as it stored them.
    std::vector<std::string> SentPages()
    {
        std::vector<std::string> pages;
        for (const QJsonValue& page : m_service.Journal().back().value("pageFiles").toArray())
            pages.push_back(ReadFileText(page.toString().toStdString()));
        return pages;
    }

    void ExpectPagesAsSent(const std::vector<std::string>& files)
    {
        const std::vector<std::string> sent = SentPages();
        ASSERT_EQ(sent.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(0u, files[i].rfind(m_printFolder.Path() + "/", 0)) << files[i];
            EXPECT_EQ(".png", files[i].substr(files[i].size() - 4));
            EXPECT_TRUE(ReadFileText(files[i]) == sent[i]) << "page " << i + 1;
        }
    }

    // Page files that appeared during the test with names of this client's pattern
    // (other test programs on the machine may use the folder too).
    std::set<std::string> OurNewFiles() const
    {
        const std::regex pageName(m_printFolder.Path() + "/[0-9a-f]{32}\\.png");
        std::set<std::string> added;
        for (const std::string& name : PrintFolderFiles())
            if (!m_before.count(name) && std::regex_match(name, pageName))
                added.insert(name);
        return added;
    }

    std::set<std::string> m_before;
};

TEST_F(PrintTest, PagesArriveAsFilesInOrder)
{
    StartService({"--pages", "3"});

    const std::vector<std::string> files = Load(0);

    ExpectPagesAsSent(files);
    EXPECT_TRUE(m_host.PrintStates().empty());
    const QJsonObject request = m_service.Journal().back();
    EXPECT_EQ("renderForPrinting", request.value("operation").toString());
    EXPECT_EQ("renderForPrinting", request.value("action").toString());
    EXPECT_EQ("print-key", request.value("apiKey").toString());
    EXPECT_EQ("doc-17", request.value("printingRequest").toString());
}

TEST_F(PrintTest, InlinePagesArriveAsFilesInOrder)
{
    StartService({"--print", "inline", "--pages", "2"});

    ExpectPagesAsSent(Load(0));
    EXPECT_TRUE(m_host.PrintStates().empty());
}

TEST_F(PrintTest, EveryPartIsStoredAsPng)
{
    StartService({"--pages", "1", "--page-type", "image/jpeg"});

    ExpectPagesAsSent(Load(0));
}

TEST_F(PrintTest, SecondCallListsOnlyItsOwnPages)
{
    StartService({"--pages", "2"});
    const std::vector<std::string> first = Load(0);
    ASSERT_TRUE(m_service.Control(R"({"pages": 1})"));

    const std::vector<std::string> second = Load(0);

    ExpectPagesAsSent(second);
    ASSERT_EQ(2u, first.size());
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[1], second[0]);
}

TEST_F(PrintTest, ZeroPagesIsReportedAsNothingToPrint)
{
    StartService({"--print", "zero"});

    EXPECT_TRUE(Load(0).empty());
    ASSERT_EQ(1u, m_host.PrintStates().size());
    EXPECT_EQ(Connection, m_host.PrintStates()[0].connection);
    EXPECT_EQ(-7, m_host.PrintStates()[0].state);
    EXPECT_EQ(std::wstring(), m_host.PrintStates()[0].description);
}

TEST_F(PrintTest, RequestTextTravelsAsLatin1Characters)
{
    StartService({"--print", "zero"});

    Load(0, "caf\xc3\xa9");
    EXPECT_EQ("caf\xc3\x83\xc2\xa9", m_service.Journal().back().value("printingRequest").toString().toStdString());
}

struct PrintFailureCase {
    const char* name;
    std::vector<std::string> options;
    std::wstring description;
    bool stopped;
};

// Names the case in test listings.
void PrintTo(const PrintFailureCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class PrintFailureTest : public PrintTest, public ::testing::WithParamInterface<PrintFailureCase>
{
};

TEST_P(PrintFailureTest, ReportsFailureAndLeavesNoFiles)
{
    StartService(GetParam().options);
    if (GetParam().stopped)
        m_service.Stop();

    EXPECT_TRUE(Load(14).empty());

    ASSERT_EQ(1u, m_host.PrintStates().size());
    EXPECT_EQ(Connection, m_host.PrintStates()[0].connection);
    EXPECT_EQ(-6, m_host.PrintStates()[0].state);
    EXPECT_EQ(GetParam().description, m_host.PrintStates()[0].description);
    EXPECT_EQ(OurNewFiles(), std::set<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PrintFailureTest,
    ::testing::Values(
        PrintFailureCase{"refused", {"--print", "refuse", "--description", "Документ не найден"}, L"Документ не найден",
                         false},
        PrintFailureCase{"refused_silently", {"--print", "refuse-silent"}, L"", false},
        PrintFailureCase{"soap_fault", {"--print", "fault"}, L"", false},
        PrintFailureCase{"http_500", {"--print", "http500"}, L"", false},
        PrintFailureCase{"http_500_with_pages", {"--answer-status", "500"}, L"", false},
        PrintFailureCase{"http_400_with_inline_pages", {"--print", "inline", "--answer-status", "400"}, L"", false},
        PrintFailureCase{"dropped_mid_page", {"--print", "drop", "--pages", "3"}, L"", false},
        PrintFailureCase{"inline_page_not_base64", {"--print", "inline", "--pages", "2", "--inline-text", "broken"}, L"",
                         false},
        PrintFailureCase{"nobody_listening", {}, L"", true}),
    [](const ::testing::TestParamInfo<PrintFailureCase>& info) { return info.param.name; });

// What the service may send: pages as sent up to each limit, the parts it does not
// name left out.
struct AcceptedCase {
    const char* name;
    std::vector<std::string> options;
};

// Names the case in test listings.
void PrintTo(const AcceptedCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class PrintWithinLimitsTest : public PrintTest, public ::testing::WithParamInterface<AcceptedCase>
{
};

TEST_P(PrintWithinLimitsTest, PagesArriveAsSent)
{
    StartService(GetParam().options);

    const std::vector<std::string> files = Load(0);

    ExpectPagesAsSent(files);
    EXPECT_TRUE(m_host.PrintStates().empty());
    EXPECT_EQ(OurNewFiles(), std::set<std::string>(files.begin(), files.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PrintWithinLimitsTest,
    ::testing::Values(AcceptedCase{"most_pages", {"--pages", AtPageCount, "--page-header", "8x8"}},
                      AcceptedCase{"most_inline_pages", {"--print", "inline", "--pages", AtPageCount, "--page-header", "8x8"}},
                      AcceptedCase{"largest_page", {"--pages", "1", "--page-size", AtPageLimit}},
                      AcceptedCase{"largest_inline_page", {"--print", "inline", "--pages", "1", "--page-size", AtPageLimit}},
                      AcceptedCase{"unnamed_parts_left_out", {"--pages", "2", "--extra-parts", "3"}},
                      // Inline text as XML may write it; the sizes leave one, two and no
                      // bytes for the last group, on pages longer than one decoded piece.
                      AcceptedCase{"inline_lines", {"--print", "inline", "--inline-text", "wrapped", "--page-size", "70000"}},
                      AcceptedCase{"inline_references", {"--print", "inline", "--inline-text", "escaped", "--page-size", "70001"}},
                      AcceptedCase{"inline_without_padding", {"--print", "inline", "--page-size", "70002"}}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

// Beyond a limit the job fails and keeps no file.
struct BeyondLimitCase {
    const char* name;
    std::vector<std::string> options;
    int state;
    int result;
};

// Names the case in test listings.
void PrintTo(const BeyondLimitCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class PrintBeyondLimitsTest : public PrintTest, public ::testing::WithParamInterface<BeyondLimitCase>
{
};

TEST_P(PrintBeyondLimitsTest, FailsAndLeavesNoFile)
{
    StartService(GetParam().options);
    m_soap.SetDeadlines(std::chrono::seconds(120), std::chrono::seconds(1), std::chrono::seconds(2));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Load(GetParam().result).empty());

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(m_host.PrintStates(), (std::vector<RecordingHost::PrintState>{{Connection, GetParam().state, L""}}));
    EXPECT_EQ(OurNewFiles(), std::set<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PrintBeyondLimitsTest,
    ::testing::Values(
        BeyondLimitCase{"too_many_pages", {"--pages", PastPageCount, "--page-header", "8x8"}, -6, 14},
        BeyondLimitCase{"too_many_inline_pages", {"--print", "inline", "--pages", PastPageCount, "--page-header", "8x8"}, -6, 14},
        BeyondLimitCase{"too_many_parts", {"--pages", "2", "--extra-parts", PastPageCount}, -6, 14},
        BeyondLimitCase{"page_too_large", {"--pages", "2", "--page-size", PastPageLimit}, -6, 14},
        BeyondLimitCase{"inline_page_too_large", {"--print", "inline", "--pages", "1", "--page-size", PastPageLimit}, -6, 14},
        BeyondLimitCase{"unnamed_part_too_large", {"--pages", "0", "--extra-parts", "1", "--page-size", PastPageLimit}, -6, 14},
        BeyondLimitCase{"only_unnamed_parts", {"--pages", "0", "--extra-parts", "2"}, -7, 0},
        BeyondLimitCase{"answer_trickles_past_the_deadline", {"--pages", "2", "--write-rate", "2000"}, -6, 14}),
    [](const ::testing::TestParamInfo<BeyondLimitCase>& info) { return info.param.name; });

// Pages each within the page limit must not add up past the answer's limit: the
// bytes are counted as they arrive, unnamed parts too, with time enough to take them all.
const uint64_t LargePageBytes = CZemkoSoap::MaxPageBytes - 4 * 1024 * 1024;
const std::string LargePage = std::to_string(LargePageBytes);
const uint64_t LargePagesWithinAnswer = CZemkoSoap::MaxAnswerBytes / LargePageBytes;

TEST_F(PrintTest, AnswerPastItsTotalLimitFailsAndLeavesNoFile)
{
    const std::string pastTotal = std::to_string(LargePagesWithinAnswer + 1);
    const std::vector<std::string> cases[] = {
        {"--print", "flood", "--pages", pastTotal, "--page-size", LargePage},
        {"--print", "flood", "--pages", "1", "--extra-parts", pastTotal, "--page-size", LargePage},
    };
    for (const std::vector<std::string>& options : cases) {
        SCOPED_TRACE(options[3] + " pages, " + (options.size() > 6 ? options[5] : "0") + " unnamed parts");
        m_host.Clear();
        m_service.Stop();
        StartService(options);

        EXPECT_TRUE(Load(14).empty());

        EXPECT_EQ(m_host.PrintStates(), (std::vector<RecordingHost::PrintState>{{Connection, -6, L""}}));
        EXPECT_EQ(OurNewFiles(), std::set<std::string>());
    }
}

TEST_F(PrintTest, AnswerWithinItsTotalLimitArrivesWhole)
{
    StartService({"--print", "flood", "--pages", std::to_string(LargePagesWithinAnswer), "--page-size", LargePage});

    const std::vector<std::string> files = Load(0);

    EXPECT_TRUE(m_host.PrintStates().empty());
    ASSERT_EQ(files.size(), LargePagesWithinAnswer);
    for (const std::string& file : files)
        EXPECT_EQ(std::filesystem::file_size(file), LargePageBytes) << file;
}

long StatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, field.size(), field) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Inline pages go to their files as they are decoded: the answer never holds a page whole.
TEST_F(PrintTest, InlinePagesAreHeldOneAtATime)
{
#ifdef ZEMKO_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory resident";
#endif
    const long page = 15l << 20;
    StartService({"--print", "inline", "--pages", "4", "--page-size", std::to_string(page)});
    const long before = StatusKilobytes("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";

    const std::vector<std::string> files = Load(0);

    const long rise = (StatusKilobytes("VmHWM:") - before) * 1024;
    EXPECT_LT(rise, page / 2);
    EXPECT_EQ(files.size(), 4u);
    EXPECT_TRUE(m_host.PrintStates().empty());
}

TEST_F(PrintTest, SilentServiceTimesOut)
{
    StartService({"--print", "hang"});
    m_soap.SetTimeouts(2, 2);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Load(14).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(1u, m_host.PrintStates().size());
    EXPECT_EQ(-6, m_host.PrintStates()[0].state);
}

// Leaves exactly one free descriptor: enough for the connection, none for a page file.
class DescriptorLimit
{
public:
    DescriptorLimit()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        int firstFree = 0;
        while (fcntl(firstFree, F_GETFD) != -1)
            ++firstFree;
        rlimit reduced = m_saved;
        reduced.rlim_cur = static_cast<rlim_t>(firstFree) + 1;
        setrlimit(RLIMIT_NOFILE, &reduced);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

TEST_F(PrintTest, PageThatCannotBeStoredFailsTheWholeDocument)
{
    StartService({"--pages", "2"});
    std::vector<std::string> files;
    {
        DescriptorLimit oneFreeDescriptor;
        files = Load(14);
    }

    EXPECT_TRUE(files.empty());
    ASSERT_EQ(1u, m_host.PrintStates().size());
    EXPECT_EQ(-6, m_host.PrintStates()[0].state);
    ASSERT_EQ(1u, m_service.Journal().size());
    EXPECT_EQ(OurNewFiles(), std::set<std::string>());
}

} // namespace
