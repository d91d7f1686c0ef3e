#include <gtest/gtest.h>

#include "originpolicy.h"

namespace {

const QStringList kFile = {"file://"};
const QStringList kPorted = {"https://fax.example.org:8443", "http://*.example.net"};
const QStringList kBroken = {"", "zemko.example.com", "*.example.com", "http://", "http://*.", "null"};

struct OriginCase {
    const char* origin;
    bool byDefault;  // allowed by the default list of the default service URL
    bool byFile;     // by {"file://"}
    bool byPorted;   // by kPorted
};

// Each origin against each list; no list lets in what it does not name.
const OriginCase kOrigins[] = {
    {"http://zemko.example.com", true, false, false},
    {"https://zemko.example.com", false, false, false},
    {"HTTP://Zemko.Example.COM", true, false, false},
    {"http://zemko.example.com:80", true, false, false},
    {"https://zemko.example.com:443", false, false, false},
    {"http://zemko.example.com.", true, false, false},
    {"http://www.zemko.example.com", true, false, false},
    {"http://a.b.zemko.example.com", true, false, false},
    {"https://a.b.zemko.example.com", false, false, false},
    {"http://zemko.example.com:8080", false, false, false},
    {"https://zemko.example.com:80", false, false, false},
    {"ftp://zemko.example.com", false, false, false},
    {"http://evilzemko.example.com", false, false, false},
    {"http://zemko.example.com.evil.org", false, false, false},
    {"http://example.com", false, false, false},
    {"http://zemko.example.com@evil.org", false, false, false},
    {"http://*.zemko.example.com", false, false, false},
    {"file://", false, true, false},
    {"https://fax.example.org:8443", false, false, true},
    {"https://fax.example.org", false, false, false},
    {"http://fax.example.org:8443", false, false, false},
    {"http://www.example.net", false, false, true},
    {"http://example.net", false, false, false},
    {"https://www.example.net", false, false, false},
    {"", false, false, false},
    {"null", false, false, false},
    {"about:blank", false, false, false},
    {"data:text/html,hi", false, false, false},
};

} // namespace

TEST(OriginPolicy, OriginsAgainstAllowedLists)
{
    const QStringList kDefault = COriginPolicy::DefaultAllowed("http://zemko.example.com/services/zemkoplugin");
    for (const OriginCase& c : kOrigins) {
        EXPECT_EQ(COriginPolicy::IsAllowed(c.origin, kDefault), c.byDefault) << c.origin;
        EXPECT_EQ(COriginPolicy::IsAllowed(c.origin, kFile), c.byFile) << c.origin;
        EXPECT_EQ(COriginPolicy::IsAllowed(c.origin, kPorted), c.byPorted) << c.origin;
        EXPECT_FALSE(COriginPolicy::IsAllowed(c.origin, kBroken)) << c.origin;
        EXPECT_FALSE(COriginPolicy::IsAllowed(c.origin, {})) << c.origin;
    }
}

TEST(OriginPolicy, OriginOfAUrl)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://zemko.example.com/services/zemkoplugin?x=1#y", "http://zemko.example.com"},
        {"HTTPS://Fax.Example.org:443/page", "https://fax.example.org"},
        {"https://fax.example.org:8443/page", "https://fax.example.org:8443"},
        {"http://user:secret@fax.example.org/", "http://fax.example.org"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"http://bücher.example/", "http://xn--bcher-kva.example"},
        {"file:///home/user/page.html", "file://"},
        {"file://", "file://"},
        {"about:blank", ""},
        {"data:text/html,hi", ""},
        {"not a url", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COriginPolicy::OriginOf(c.first), QString(c.second)) << c.first;
}

TEST(OriginPolicy, DefaultListFromTheServiceUrl)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"http://zemko.example.com/services/zemkoplugin", {"http://zemko.example.com", "http://*.zemko.example.com"}},
        {"https://fax.example.org:8443/services/zemkoplugin",
         {"https://fax.example.org:8443", "https://*.fax.example.org:8443"}},
        {"https://fax.example.org/services/zemkoplugin", {"https://fax.example.org", "https://*.fax.example.org"}},
        {"http://127.0.0.1:9/services/zemkoplugin", {"http://127.0.0.1:9"}},
        {"https://[::1]:8443/services/zemkoplugin", {"https://[::1]:8443"}},
        {"", {}},
        {"file:///services", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COriginPolicy::DefaultAllowed(c.first), c.second) << c.first;
}

// A page injected into any plain-http subdomain must not drive an https service's API.
TEST(OriginPolicy, DefaultsOfAnHttpsServiceAdmitNoPlainHttpPage)
{
    const QStringList defaults = COriginPolicy::DefaultAllowed("https://fax.example.org/services/zemkoplugin");
    const std::pair<const char*, bool> cases[] = {
        {"https://fax.example.org", true},
        {"https://www.fax.example.org", true},
        {"http://fax.example.org", false},
        {"http://www.fax.example.org", false},
        {"http://fax.example.org:443", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COriginPolicy::IsAllowed(c.first, defaults), c.second) << c.first;
}
