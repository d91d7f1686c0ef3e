#include "originpolicy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

const char* const kSubdomainPrefix = "*.";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int DefaultPort(const std::string& scheme)
{
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return -1;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Splits "host[:port]" (with "[v6]" hosts); false when the port is no number.
bool SplitHostPort(const std::string& authority, std::string& host, int& port)
{
    size_t colon = authority.rfind(':');
    if (colon == std::string::npos || authority.find(']', colon) != std::string::npos) {
        host = authority;
        return true;
    }
    host = authority.substr(0, colon);
    std::string digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return false;
    port = std::atoi(digits.c_str());
    return port > 0 && port < 65536;
}

} // namespace

COriginPolicy::COriginPolicy(const std::vector<std::string>& rules)
{
    for (const std::string& text : rules) {
        Rule rule;
        if (Parse(text, rule))
            m_rules.push_back(rule);
    }
}

std::vector<std::string> COriginPolicy::DefaultRules(const std::string& serviceUrl)
{
    Rule service;
    if (!Parse(serviceUrl, service) || service.host.empty() || service.subdomains)
        return {};
    std::string port;
    if (service.port != DefaultPort(service.scheme))
        port = ":" + std::to_string(service.port);
    std::vector<std::string> rules;
    for (const char* scheme : {"http", "https"}) {
        rules.push_back(std::string(scheme) + "://" + service.host + port);
        rules.push_back(std::string(scheme) + "://" + kSubdomainPrefix + service.host + port);
    }
    return rules;
}

bool COriginPolicy::IsAllowed(const std::string& origin) const
{
    Rule page;
    if (!Parse(origin, page) || page.subdomains)
        return false;
    return std::any_of(m_rules.begin(), m_rules.end(), [&](const Rule& rule) { return Matches(rule, page); });
}

bool COriginPolicy::Parse(const std::string& text, Rule& rule)
{
    size_t separator = text.find("://");
    if (separator == std::string::npos || separator == 0)
        return false;
    rule.scheme = Lower(text.substr(0, separator));
    std::string rest = text.substr(separator + 3);
    std::string authority = Lower(rest.substr(0, rest.find_first_of("/?#")));
    if (rule.scheme == "file") {
        rule.host.clear();
        rule.port = -1;
        rule.subdomains = false;
        return authority.empty();
    }
    rule.port = DefaultPort(rule.scheme);
    if (authority.empty() || authority.find('@') != std::string::npos ||
        !SplitHostPort(authority, rule.host, rule.port) || rule.host.empty())
        return false;
    rule.subdomains = rule.host.compare(0, 2, kSubdomainPrefix) == 0;
    if (rule.subdomains)
        rule.host.erase(0, 2);
    return !rule.host.empty() && rule.host.find('*') == std::string::npos;
}

bool COriginPolicy::Matches(const Rule& rule, const Rule& origin)
{
    if (rule.scheme != origin.scheme || rule.port != origin.port)
        return false;
    if (!rule.subdomains)
        return rule.host == origin.host;
    return EndsWith(origin.host, "." + rule.host);
}
