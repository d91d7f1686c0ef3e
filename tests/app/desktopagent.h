#pragma once

#include <string>
#include <vector>

#include "childprocess.h"
#include "desktopsession.h"
#include "saneconfigdir.h"
#include "tempdir.h"

// The real agent on a test's desktop: its settings, caches and runtime folder in a
// scratch folder of its own, scanners from the zemkotest backend, its output (log level
// 3) in a file. Ended by its process id.
class DesktopAgent
{
public:
    DesktopAgent(const DesktopSession& desktop, const std::vector<ZemkoTestDevice>& scanners);

    bool Start();
    // Starts the agent once more, as the desktop menu does, into `second`.
    bool StartAgain(ChildProcess& second);

    pid_t Pid() const { return m_agent.Pid(); }
    bool Running() { return m_agent.Running(); }
    std::string Output() const { return ReadFileText(m_dir.File("agent.txt")); }

private:
    std::vector<std::string> Environment() const;

    const DesktopSession& m_desktop;
    TempDir m_dir;
    SaneConfigDir m_sane;
    ChildProcess m_agent;
};
