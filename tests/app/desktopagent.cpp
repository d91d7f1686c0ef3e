#include "desktopagent.h"

#include <filesystem>
#include <sys/stat.h>

DesktopAgent::DesktopAgent(const DesktopSession& desktop, const std::vector<ZemkoTestDevice>& scanners)
    : m_desktop(desktop)
{
    m_dir.WriteAgentSettings("[General]\nlog-level=3\n");
    std::filesystem::create_directories(m_dir.File("run"));
    chmod(m_dir.File("run").c_str(), 0700);
    m_sane.Write(scanners);
}

std::vector<std::string> DesktopAgent::Environment() const
{
    std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + m_dir.Path(),
                                    "XDG_CACHE_HOME=" + m_dir.Path(), "XDG_RUNTIME_DIR=" + m_dir.File("run")};
    for (const std::string& entry : m_sane.Environment())
        env.push_back(entry);
    return env;
}

bool DesktopAgent::Start()
{
    return m_desktop.Launch(m_agent, AGENTZEMKO, {}, m_dir.File("agent.txt"), Environment());
}

bool DesktopAgent::StartAgain(ChildProcess& second)
{
    return m_desktop.Launch(second, AGENTZEMKO, {}, m_dir.File("second.txt"), Environment());
}
