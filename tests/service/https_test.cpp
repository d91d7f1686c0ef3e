/*
 * Runs uploads over HTTPS against a local service and checks that a page is sent only when the
 * server's certificate comes from a trusted CA and names the host in the URL. A script makes the
 * certificates once, into a folder the suites here share. One table of host names feeds two tests:
 * rows with a local host go through a full upload, and each row is also put straight to
 * CTlsHostCheck::Names with the certificate read from disk. The last test breaks the connection in
 * the middle of an upload.
 */
#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <cstdio>
#include <memory>

#include "servicetest.h"
#include "tlshostcheck.h"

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
        // This static method hides the base's method of the same name, so the base's has to be
        // called here; otherwise XDG_CONFIG_HOME would stay unset for these suites.
        ServiceTest::SetUpTestSuite();
        // A filled ca.pem is the mark that the script has run: the next suite in the same process
        // finds it and skips the work.
        if (!ReadFileText(Certificates().File("ca.pem")).empty())
            return;
        ChildProcess maker;
        ASSERT_TRUE(maker.Start("/bin/bash", "bash", {MAKE_TEST_CERTS, Certificates().Path()}));
        ASSERT_TRUE(maker.Wait(60000));
        ASSERT_EQ(0, maker.ExitCode());
    }

    static TempDir& Certificates()
    {
        // Created at the first call and destroyed at process exit, so the certificates outlive
        // each suite that uses them.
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
    // An empty CA path makes WriteSettings leave service-ca-file out, so the test CA stays unknown
    // to the client.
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
        // The failure code alone would not tell when the client gave up. The empty journal shows
        // that the service recorded no request, so the page was not delivered first and the
        // certificate judged afterwards.
        EXPECT_EQ(14, result);
        EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
        EXPECT_TRUE(m_service.Journal().empty());
    }
}

// Host names and addresses against certificates of the test CA (maketestcerts.sh).
struct NameCase {
    const char* name;
    const char* certificate;
    const char* host;
    bool accepted;
};

const NameCase kNameCases[] = {
    {"exact_name", "exactname", "localhost", true},
    {"name_is_no_address", "exactname", "127.0.0.1", false},
    {"address_entry", "ipsan", "127.0.0.1", true},
    {"address_entry_is_no_name", "ipsan", "localhost", false},
    {"common_name_without_alternatives", "cnonly", "localhost", true},
    {"common_name_address_beside_a_name", "cnaddress", "127.0.0.1", false},
    {"common_name_beside_a_name", "cnname", "localhost", false},
    {"common_name_beside_an_address", "cnbesideip", "localhost", false},
    {"address_beside_a_common_name", "cnbesideip", "127.0.0.1", true},
    {"lone_star", "star", "localhost", false},
    {"partial_star_after", "lstar", "localhost", false},
    {"partial_star_before", "starst", "localhost", false},
    {"star_in_an_address", "addrwild", "127.0.0.1", false},
    {"star_ending_an_address", "addrwildlast", "127.0.0.1", false},
    {"subdomain_wildcard", "subdomains", "a.fax.example", true},
    {"subdomain_wildcard_not_the_domain", "subdomains", "fax.example", false},
    {"subdomain_wildcard_one_level", "subdomains", "b.a.fax.example", false},
    // OpenSSL wants two labels after a wildcard.
    {"wildcard_over_one_label", "shortwild", "a.example", false},
    {"bracketed_address", "ipsan", "[127.0.0.1]", false},
    {"empty_host", "exactname", "", false},
};

bool ResolvesHere(const std::string& host)
{
    return host == "localhost" || host == "127.0.0.1";
}

// Every name case whose host reaches the local service, beside the trust cases.
std::vector<TlsCase> ExchangeCases()
{
    // The first and third cases differ only in the trusted CA, the first and fourth only in the
    // certificate, so each refusal has one cause.
    std::vector<TlsCase> cases = {TlsCase{"trusted_address", "server", true, "127.0.0.1", true},
                                  TlsCase{"trusted_name", "server", true, "localhost", true},
                                  TlsCase{"untrusted", "server", false, "127.0.0.1", false},
                                  TlsCase{"wrong_host_name", "wronghost", true, "127.0.0.1", false}};
    // Fourteen of the twenty rows have a local host, which makes 18 uploads with the four cases
    // above. These rows trust the test CA, so the name alone decides the verdict.
    for (const NameCase& name : kNameCases)
        if (ResolvesHere(name.host))
            cases.push_back(TlsCase{name.name, name.certificate, true, name.host, name.accepted});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Certificates, HttpsTest, ::testing::ValuesIn(ExchangeCases()),
                         [](const ::testing::TestParamInfo<TlsCase>& info) { return info.param.name; });

// The same check for names no resolver here knows, without a connection.
TEST_F(TlsServiceTest, CertificateNamesTheHost)
{
    for (const NameCase& name : kNameCases) {
        // unique_ptr does not call its deleter on null, so a failed open or parse never reaches
        // fclose or X509_free. Such a failure ends the test, whereas a wrong verdict below only
        // marks its row and the loop goes on.
        const std::unique_ptr<FILE, int (*)(FILE*)> file(
            fopen(Certificates().File(std::string(name.certificate) + ".pem").c_str(), "r"), fclose);
        ASSERT_TRUE(file) << name.certificate;
        const std::unique_ptr<X509, void (*)(X509*)> certificate(PEM_read_X509(file.get(), nullptr, nullptr, nullptr),
                                                                 X509_free);
        ASSERT_TRUE(certificate) << name.certificate;
        EXPECT_EQ(name.accepted, CTlsHostCheck::Names(certificate.get(), name.host)) << name.name;
    }
}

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
    // Far larger than the drop-after value of 100000, so the client is still writing when the
    // connection goes.
    job.filePath = MakeRandomFile("page.png", 8 * 1024 * 1024);

    // The broken connection comes out like a refused certificate: 14 and a single -4, with the
    // process still alive to report it.
    EXPECT_EQ(14, m_soap.SendFileViaSop(job));
    EXPECT_EQ(std::vector<int>({-4}), m_host.OutcomeStates());
}

} // namespace
