#pragma once

#include <string>

// A scratch folder under /tmp, removed with its contents when the object goes away.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Writes the agent's settings file ("zemko"/"agent") under this folder used as
    // XDG_CONFIG_HOME; `content` is INI text.
    void WriteAgentSettings(const std::string& content) const;
    std::string AgentSettingsPath() const;

private:
    std::string m_path;
};
