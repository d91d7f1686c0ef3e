#include <gtest/gtest.h>

#include "servicetest.h"

namespace {

struct TlsCase {
    const char* name;
    const char* certificate;  // base name of the service's certificate and key
    bool trustTestCa;         // "service-ca-file" names the test CA
    const char* host;
    bool accepted;
};

// Names the case in test listings.
void PrintTo(const TlsCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class TlsServiceTest : public ServiceTest
{
protected:
    static void SetUpTestSuite()
    {
        ServiceTest::SetUpTestSuite();
        if (!ReadFileText(Certificates().File("ca.pem")).empty())
            return;
        ChildProcess maker;
        ASSERT_TRUE(maker.Start("/bin/bash", "bash", {MAKE_TEST_CERTS, Certificates().Path()}));
        ASSERT_TRUE(maker.Wait(60000));
        ASSERT_EQ(0, maker.ExitCode());
    }

    static TempDir& Certificates()
    {
        static TempDir folder;
        return folder;
    }
};

class HttpsTest : public TlsServiceTest, public ::testing::WithParamInterface<TlsCase>
{
};

using HttpsDropTest = TlsServiceTest;

TEST_P(HttpsTest, UploadsOnlyToAVerifiedServer)
{
    const TlsCase& tls = GetParam();
    const std::string certificate = Certificates().File(tls.certificate);
    ASSERT_TRUE(m_service.Start({"--tls-cert", certificate + ".pem", "--tls-key", certificate + ".key"}))
        << m_service.Output();
    WriteSettings(m_service.Url("https", tls.host), tls.trustTestCa ? Certificates().File("ca.pem") : "");
    CPostJob job;
    job.connection = 3;
    job.apiKey = "key";
    job.messageId = 1;
    job.filePath = MakeRandomFile("page.png", 300000);

    const int result = m_soap.SendFileViaSop(job);

    if (tls.accepted) {
        EXPECT_EQ(0, result);
        EXPECT_EQ(std::vector<int>({5}), m_host.OutcomeStates());
        ASSERT_EQ(1u, m_service.Journal().size());
        EXPECT_TRUE(m_service.Journal()[0].value("md5Match").toBool());
    } else {
        EXPECT_EQ(14, result);
        EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
        EXPECT_TRUE(m_service.Journal().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Certificates, HttpsTest,
                         ::testing::Values(TlsCase{"trusted_address", "server", true, "127.0.0.1", true},
                                           TlsCase{"trusted_name", "server", true, "localhost", true},
                                           TlsCase{"untrusted", "server", false, "127.0.0.1", false},
                                           TlsCase{"wrong_host_name", "wronghost", true, "127.0.0.1", false}),
                         [](const ::testing::TestParamInfo<TlsCase>& info) { return info.param.name; });

// OpenSSL writes to the socket without MSG_NOSIGNAL: a reset connection must not end
// the process.
TEST_F(HttpsDropTest, ServiceThatDropsTheUploadIsAFailure)
{
    const std::string certificate = Certificates().File("server");
    ASSERT_TRUE(m_service.Start({"--tls-cert", certificate + ".pem", "--tls-key", certificate + ".key", "--upload",
                                 "drop", "--drop-after", "100000"}))
        << m_service.Output();
    WriteSettings(m_service.Url("https"), Certificates().File("ca.pem"));
    CPostJob job;
    job.filePath = MakeRandomFile("page.png", 8 * 1024 * 1024);

    EXPECT_EQ(14, m_soap.SendFileViaSop(job));
    EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
}

} // namespace
