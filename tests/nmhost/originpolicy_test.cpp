// The page-origin rules: origins against allowed lists, and the default list.
#include <gtest/gtest.h>

#include "originpolicy.h"

namespace {

struct OriginCase {
    std::vector<std::string> rules;
    std::string origin;
    bool allowed;
};

const std::vector<std::string> kService = COriginPolicy::DefaultRules("http://zemko.example.com/services/zemkoplugin");

const OriginCase kCases[] = {
    {kService, "http://zemko.example.com", true},
    {kService, "https://zemko.example.com", true},
    {kService, "https://fax.zemko.example.com", true},
    {kService, "http://zemko.example.com:8080", false},
    {kService, "http://evilzemko.example.com", false},
    {kService, "http://zemko.example.com.evil.org", false},
    {kService, "file://", false},
    {kService, "null", false},
    {kService, "", false},
    {{"http://127.0.0.1:8080"}, "http://127.0.0.1:8080", true},
    {{"http://127.0.0.1:8080"}, "http://127.0.0.1", false},
    {{"http://127.0.0.1:80"}, "http://127.0.0.1", true},
    {{"HTTPS://Fax.Example.COM"}, "https://fax.example.com:443", true},
    {{"https://*.example.com"}, "https://example.com", false},
    {{"https://*.example.com"}, "https://a.b.example.com", true},
    {{"https://*.example.com"}, "http://a.example.com", false},
    {{"file://"}, "file://", true},
    {{"file://"}, "http://localhost", false},
    {{"http://[::1]:8080"}, "http://[::1]:8080", true},
    {{"*"}, "http://anything.org", false},
    {{"http://*"}, "http://anything.org", false},
    {{"http://user@host"}, "http://host", false},
    {{}, "http://zemko.example.com", false},
};

} // namespace

TEST(OriginPolicy, OriginsAgainstAllowedLists)
{
    for (const OriginCase& c : kCases) {
        std::string rules;
        for (const std::string& rule : c.rules)
            rules += rule + " ";
        EXPECT_EQ(COriginPolicy(c.rules).IsAllowed(c.origin), c.allowed) << c.origin << " against " << rules;
    }
}

TEST(OriginPolicy, DefaultKeepsAnExplicitPortForBothSchemes)
{
    COriginPolicy policy(COriginPolicy::DefaultRules("http://127.0.0.1:5555/services/zemkoplugin"));
    EXPECT_TRUE(policy.IsAllowed("http://127.0.0.1:5555"));
    EXPECT_TRUE(policy.IsAllowed("https://127.0.0.1:5555"));
    EXPECT_FALSE(policy.IsAllowed("http://127.0.0.1"));
    EXPECT_TRUE(COriginPolicy::DefaultRules("not a url").empty());
}
