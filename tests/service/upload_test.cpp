#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QCryptographicHash>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "servicetest.h"

namespace {

const int Connection = 42;

CPostJob MakeJob(const std::string& path, FaxType faxType = FaxTypeGray)
{
    CPostJob job;
    job.jobId = 7;
    job.connection = Connection;
    job.apiKey = "key-0123";
    job.messageId = 4321;
    job.faxType = faxType;
    job.filePath = path;
    return job;
}

std::string Md5Hex(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
}

std::string MakeImage(const std::string& path)
{
    cv::Mat page(1100, 800, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::putText(page, "page", cv::Point(100, 300), cv::FONT_HERSHEY_SIMPLEX, 6, cv::Scalar(20, 40, 200), 12);
    cv::imwrite(path, page);
    return path;
}

class UploadTest : public ServiceTest
{
protected:
    std::string Str(const QJsonObject& entry, const char* key) { return entry.value(key).toString().toStdString(); }
};

// ---- what arrives -------------------------------------------------------------

struct PageCase {
    const char* name;
    const char* fileName;
    size_t randomSize;  // 0 with an image extension: a real picture; "empty": none
    FaxType faxType;
};

// Names the case in test listings.
void PrintTo(const PageCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class UploadPageTest : public UploadTest, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P(UploadPageTest, BytesDigestAndNameArriveIntact)
{
    const PageCase& page = GetParam();
    StartService();
    const std::string path = page.randomSize > 0 || std::string(page.name) == "empty"
                                 ? MakeRandomFile(page.fileName, page.randomSize)
                                 : MakeImage(m_files.File(page.fileName));
    const std::string sent = ReadFileText(path);
    CPostJob job = MakeJob(path, page.faxType);

    EXPECT_EQ(0, m_soap.SendFileViaSop(job));

    EXPECT_EQ(std::vector<int>({5}), m_host.OutcomeStates());
    for (const RecordingHost::ScanState& state : m_host.ScanStates())
        EXPECT_EQ(Connection, state.connection);
    EXPECT_EQ(7, m_soap.GetCurrentJobId());
    const std::vector<QJsonObject> journal = m_service.Journal();
    ASSERT_EQ(1u, journal.size());
    const QJsonObject& entry = journal[0];
    EXPECT_EQ("addDocumentToFax", Str(entry, "operation"));
    EXPECT_EQ("addDocumentToFax", Str(entry, "action"));
    EXPECT_EQ("1.2", Str(entry, "soapVersion"));
    EXPECT_TRUE(entry.value("multipart").toBool());
    EXPECT_TRUE(entry.value("xop").toBool());
    EXPECT_EQ("chunked", Str(entry, "transfer"));
    EXPECT_EQ("key-0123", Str(entry, "apiKey"));
    EXPECT_EQ(4321, entry.value("messageId").toInt());
    EXPECT_EQ(page.fileName, Str(entry, "fileName"));
    EXPECT_EQ(Md5Hex(sent), Str(entry, "md5"));
    EXPECT_TRUE(entry.value("md5Match").toBool());
    EXPECT_EQ("image/png", Str(entry, "contentType"));
    EXPECT_EQ(static_cast<double>(sent.size()), entry.value("size").toDouble());
    EXPECT_TRUE(ReadFileText(Str(entry, "storedAs")) == sent);
}

INSTANTIATE_TEST_SUITE_P(Pages, UploadPageTest,
                         ::testing::Values(PageCase{"png", "page-1.png", 0, FaxTypeGray},
                                           PageCase{"jpeg", "page-2.jpg", 0, FaxTypeColor},
                                           PageCase{"empty", "empty.png", 0, FaxTypeGray},
                                           PageCase{"multimegabyte", "big.jpg", 7 * 1024 * 1024 + 13, FaxTypeColor}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return info.param.name; });

TEST_F(UploadTest, PathWithoutSlashIsSentWhole)
{
    StartService();
    MakeRandomFile("bare.png", 5000);
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, chdir(m_files.Path().c_str()));
    CPostJob job = MakeJob("bare.png");
    const int result = m_soap.SendFileViaSop(job);
    ASSERT_EQ(0, chdir(previous));

    EXPECT_EQ(0, result);
    ASSERT_EQ(1u, m_service.Journal().size());
    EXPECT_EQ("bare.png", Str(m_service.Journal()[0], "fileName"));
}

TEST_F(UploadTest, NarrowTextsTravelAsLatin1Characters)
{
    StartService();
    CPostJob job = MakeJob(MakeRandomFile("page.png", 100));
    job.apiKey = "cl\xc3\xa9";

    EXPECT_EQ(0, m_soap.SendFileViaSop(job));
    ASSERT_EQ(1u, m_service.Journal().size());
    EXPECT_EQ("cl\xc3\x83\xc2\xa9", Str(m_service.Journal()[0], "apiKey"));
}

// ---- progress -----------------------------------------------------------------

// The runtime reads a sized attachment in pieces of up to 2048 bytes and asks for no
// more than the file holds, so every upload's progress ends at 100.
TEST_F(UploadTest, SmallFileReportsEachPiece)
{
    StartService();
    CPostJob job = MakeJob(MakeRandomFile("small.png", 3000));

    EXPECT_EQ(0, m_soap.SendFileViaSop(job));
    EXPECT_EQ(std::vector<int>({68, 100}), m_host.Progress());
    EXPECT_EQ(std::vector<int>({5}), m_host.OutcomeStates());
}

TEST_F(UploadTest, LargeFileClimbsInWholePercentsToHundred)
{
    StartService();
    CPostJob job = MakeJob(MakeRandomFile("large.png", 200000));

    EXPECT_EQ(0, m_soap.SendFileViaSop(job));
    const std::vector<int> progress = m_host.Progress();
    ASSERT_GE(progress.size(), 90u);
    EXPECT_EQ(1, progress.front());
    EXPECT_EQ(100, progress.back());
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_TRUE(progress[i] == progress[i - 1] + 1 || progress[i] == progress[i - 1] + 2) << i;
    EXPECT_EQ(std::vector<int>({5}), m_host.OutcomeStates());
}

// ---- refusals and failures ------------------------------------------------------

struct RefusalCase {
    const char* name;
    std::vector<std::string> options;
    std::wstring description;
};

// Names the case in test listings.
void PrintTo(const RefusalCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class UploadRefusalTest : public UploadTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(UploadRefusalTest, ReportsTheServicesDescription)
{
    StartService(GetParam().options);
    CPostJob job = MakeJob(MakeRandomFile("page.png", 20000));

    EXPECT_EQ(14, m_soap.SendFileViaSop(job));
    const std::vector<RecordingHost::ScanState> states = m_host.ScanStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(-4, states.back().state);
    EXPECT_EQ(0, states.back().info);
    EXPECT_EQ(GetParam().description, states.back().description);
    EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UploadRefusalTest,
    ::testing::Values(RefusalCase{"with_description", {"--upload", "refuse", "--description", "Нет места"}, L"Нет места"},
                      RefusalCase{"without_description", {"--upload", "refuse-silent"}, L""}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

struct FailureCase {
    const char* name;
    std::vector<std::string> options;
    bool stopped;  // nobody listens on the port any more
};

// Names the case in test listings.
void PrintTo(const FailureCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class UploadFailureTest : public UploadTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(UploadFailureTest, ReportsFailureWithoutDescription)
{
    StartService(GetParam().options);
    if (GetParam().stopped)
        m_service.Stop();
    CPostJob job = MakeJob(MakeRandomFile("page.png", 3 * 1024 * 1024));

    EXPECT_EQ(14, m_soap.SendFileViaSop(job));
    EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
    EXPECT_EQ(std::wstring(), m_host.ScanStates().back().description);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UploadFailureTest,
    ::testing::Values(FailureCase{"soap_fault", {"--upload", "fault"}, false},
                      FailureCase{"http_500", {"--upload", "http500"}, false},
                      FailureCase{"dropped_mid_upload", {"--upload", "drop", "--drop-after", "100000"}, false},
                      FailureCase{"dropped_before_body", {"--upload", "drop", "--drop-after", "0"}, false},
                      FailureCase{"nobody_listening", {}, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(UploadTest, MissingFileSendsNothing)
{
    StartService();
    CPostJob job = MakeJob(m_files.File("gone.png"));

    EXPECT_EQ(14, m_soap.SendFileViaSop(job));
    EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
    EXPECT_TRUE(m_host.Progress().empty());
    EXPECT_TRUE(m_service.Journal().empty());
}

TEST_F(UploadTest, SilentServiceTimesOut)
{
    StartService({"--upload", "hang"});
    m_soap.SetTimeouts(2, 2);
    CPostJob job = MakeJob(MakeRandomFile("page.png", 10000));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(14, m_soap.SendFileViaSop(job));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
}

// ---- deadlines ------------------------------------------------------------------

TEST(UploadDeadline, IsTwoMinutesAndOneSecondPerMebibyteBegun)
{
    RecordingHost host;
    const CZemkoSoap soap(&host, CWorkFolder());
    const uint64_t mebibyte = 1024 * 1024;
    const std::pair<uint64_t, int> cases[] = {
        {0, 120}, {1, 121}, {mebibyte, 121}, {mebibyte + 1, 122}, {64 * mebibyte, 184}, {1024 * mebibyte, 1144}};
    for (const auto& [size, seconds] : cases)
        EXPECT_EQ(std::chrono::milliseconds(std::chrono::seconds(seconds)), soap.UploadDeadline(size)) << size;
}

struct TrickleCase {
    const char* name;
    std::vector<std::string> options;
    size_t fileSize;
};

// Names the case in test listings.
void PrintTo(const TrickleCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class UploadTrickleTest : public UploadTest, public ::testing::WithParamInterface<TrickleCase>
{
};

// Bytes that keep coming, only slowly, never outlast the whole upload's deadline.
TEST_P(UploadTrickleTest, EndsAsFailureAtTheDeadline)
{
    StartService(GetParam().options);
    m_soap.SetDeadlines(std::chrono::seconds(2), std::chrono::milliseconds(0), std::chrono::seconds(300));
    CPostJob job = MakeJob(MakeRandomFile("page.png", GetParam().fileSize));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(14, m_soap.SendFileViaSop(job));
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
}

INSTANTIATE_TEST_SUITE_P(
    Services, UploadTrickleTest,
    ::testing::Values(TrickleCase{"answer_written_slowly", {"--write-rate", "20"}, 20000},
                      TrickleCase{"request_read_slowly", {"--read-rate", "20000"}, 16 * 1024 * 1024},
                      TrickleCase{"answer_never_comes", {"--upload", "hang"}, 20000}),
    [](const ::testing::TestParamInfo<TrickleCase>& info) { return info.param.name; });

// ---- abort ----------------------------------------------------------------------

TEST_F(UploadTest, AbortDuringAttachmentStopsWithoutFailureState)
{
    StartService({"--read-rate", "2000000"});
    CPostJob job = MakeJob(MakeRandomFile("big.png", 16 * 1024 * 1024));
    std::thread stopper([this] {
        WaitUntil([this] { return !m_host.Progress().empty() && m_host.Progress().back() >= 5; }, 30000);
        m_soap.Abort();
    });

    const int result = m_soap.SendFileViaSop(job);
    stopper.join();

    EXPECT_EQ(125, result);
    EXPECT_TRUE(m_host.OutcomeStates().empty());
    ASSERT_FALSE(m_host.Progress().empty());
    EXPECT_LT(m_host.Progress().back(), 90);
}

TEST_F(UploadTest, AbortWhileTheAnswerIsAwaitedStopsAtOnce)
{
    StartService({"--upload", "slow", "--delay", "30"});
    CPostJob job = MakeJob(MakeRandomFile("page.png", 50000));
    std::chrono::steady_clock::time_point stopped;
    std::thread stopper([this, &stopped] {
        WaitUntil([this] { return !m_service.Journal().empty(); }, 20000);
        stopped = std::chrono::steady_clock::now();
        m_soap.Abort();
    });

    const int result = m_soap.SendFileViaSop(job);
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();

    EXPECT_EQ(125, result);
    EXPECT_LT(ended - stopped, std::chrono::seconds(2));
    EXPECT_TRUE(m_host.OutcomeStates().empty());
}

TEST_F(UploadTest, AbortBeforeAnUploadDoesNotStopIt)
{
    StartService();
    m_soap.Abort();
    CPostJob job = MakeJob(MakeRandomFile("page.png", 5000));

    EXPECT_EQ(0, m_soap.SendFileViaSop(job));
    EXPECT_EQ(std::vector<int>({5}), m_host.OutcomeStates());
}

} // namespace
