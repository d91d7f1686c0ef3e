/*
 * Creates a uniquely named folder and deletes it again with the object.
 */
#include "tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

TempDir::TempDir()
{
    char pattern[] = "/tmp/zemkotest.XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    const char* made = mkdtemp(pattern);
    m_path = made ? made : "";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::AgentSettingsPath() const
{
    return m_path + "/zemko/agent.conf";
}

void TempDir::WriteAgentSettings(const std::string& content) const
{
    std::filesystem::create_directories(m_path + "/zemko");
    // The temporary stream closes at the end of this statement, so the text is written out before
    // an agent is started.
    std::ofstream(AgentSettingsPath(), std::ios::trunc) << content;
}
