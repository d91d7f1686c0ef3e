#include "singleagentlock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "workpaths.h"
#include "zemkologger.h"

CSingleAgentLock::CSingleAgentLock(const std::string& path)
{
    if (path.empty()) {
        zmkLog(LogError, "No private folder for the agent lock: this agent ends");
        return;
    }
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd < 0) {
        zmkLog(LogError, "The agent lock %s cannot be opened, errno = %i: this agent ends", path.c_str(), errno);
        return;
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        zmkLog(LogFailedStep, "Another agent of this user runs (lock %s, errno = %i): this one ends", path.c_str(), errno);
        close(m_fd);
        m_fd = -1;
    }
}

CSingleAgentLock::~CSingleAgentLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string CSingleAgentLock::DefaultPath()
{
    const std::string folder = PrivateRuntimeFolder();
    return folder.empty() ? std::string() : folder + "/zemko-agent.lock";
}
