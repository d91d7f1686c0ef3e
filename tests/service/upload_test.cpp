#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QCryptographicHash>

#include <chrono>
#include <fstream>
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

// A page is read only through the folder it was made in, never through a link.
struct ForeignPageCase {
    const char* name;
    std::string (*place)(const std::string& inFolder, const std::string& elsewhere);
};

void PrintTo(const ForeignPageCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class ForeignPageTest : public UploadTest, public ::testing::WithParamInterface<ForeignPageCase>
{
};

TEST_P(ForeignPageTest, IsNotSent)
{
    StartService();
    TempDir other;
    const std::string elsewhere = other.File("page.png");
    std::ofstream(elsewhere) << std::string(5000, 'x');
    CPostJob job = MakeJob(GetParam().place(m_files.File("page.png"), elsewhere));

    EXPECT_EQ(14, m_soap.SendFileViaSop(job));
    EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
    EXPECT_TRUE(m_service.Journal().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, ForeignPageTest,
    ::testing::Values(ForeignPageCase{"link_in_the_folder",
                                      [](const std::string& inFolder, const std::string& elsewhere) {
                                          EXPECT_EQ(0, symlink(elsewhere.c_str(), inFolder.c_str()));
                                          return inFolder;
                                      }},
                      ForeignPageCase{"file_of_another_folder",
                                      [](const std::string&, const std::string& elsewhere) { return elsewhere; }},
                      ForeignPageCase{"name_without_a_folder",
                                      [](const std::string&, const std::string&) { return std::string("page.png"); }}),
    [](const ::testing::TestParamInfo<ForeignPageCase>& info) { return info.param.name; });

// The answer's HTTP status decides before its body: a body that reads as acceptance
// under an error status is a failure.
TEST_F(UploadTest, OnlyA2xxAnswerCanAcceptThePage)
{
    const std::pair<const char*, std::vector<int>> cases[] = {{"200", {5}}, {"500", {-4}}, {"400", {-4}}};
    for (const auto& [status, outcome] : cases) {
        SCOPED_TRACE(status);
        m_host.Clear();
        m_service.Stop();
        StartService({"--answer-status", status});
        CPostJob job = MakeJob(MakeRandomFile("page.png", 3000));

        EXPECT_EQ(outcome == std::vector<int>({5}) ? 0 : 14, m_soap.SendFileViaSop(job));
        EXPECT_EQ(outcome, m_host.OutcomeStates());
    }
}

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
    const CZemkoSoap soap(&host, {}, CWorkFolder());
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
