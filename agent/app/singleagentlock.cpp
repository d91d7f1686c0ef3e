#include "singleagentlock.h"

#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "zemkologger.h"

CSingleAgentLock::CSingleAgentLock(const std::string& path)
    : m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR))
{
    if (m_fd < 0) {
        zmkLog(1, "The agent lock %s cannot be opened, errno = %i", path.c_str(), errno);
        return;
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_bTaken = errno == EWOULDBLOCK;
        zmkLog(2, "Another agent of this user runs (lock %s, errno = %i): this one ends", path.c_str(), errno);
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
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString() + "/zemko-agent.lock";
}
