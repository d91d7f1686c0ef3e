#pragma once

#include <string>
#include <vector>

// Which page origins may use the agent. A rule is "scheme://host[:port]"; a host
// starting with "*." stands for every subdomain of the rest; "file://" admits
// local pages. Without a port a rule means the scheme's default port. Origins are
// what the browser reports for a page ("http://host:8080", "file://").
class COriginPolicy
{
public:
    explicit COriginPolicy(const std::vector<std::string>& rules);

    // The rules that hold when none are configured: the origin of the service
    // URL and its subdomains, over http and https.
    static std::vector<std::string> DefaultRules(const std::string& serviceUrl);

    bool IsAllowed(const std::string& origin) const;

private:
    struct Rule {
        std::string scheme;
        std::string host;  // lower case, without "*." for a subdomain rule
        int port;          // -1 for a scheme without ports (file)
        bool subdomains;
    };

    // Parses an origin, a rule or a URL (whose path is ignored).
    static bool Parse(const std::string& text, Rule& rule);
    static bool Matches(const Rule& rule, const Rule& origin);

    std::vector<Rule> m_rules;
};
