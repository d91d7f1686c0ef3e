#pragma once

#include <string>

// One agent per user: an exclusive lock on a file in the user's runtime folder, held
// for the agent's life. A second agent finds it taken and must leave the first alone.
class CSingleAgentLock
{
public:
    // Takes the lock on `path` without waiting.
    explicit CSingleAgentLock(const std::string& path);
    ~CSingleAgentLock();
    CSingleAgentLock(const CSingleAgentLock&) = delete;
    CSingleAgentLock& operator=(const CSingleAgentLock&) = delete;

    // True only when another process holds the lock; a lock file that cannot be
    // opened keeps no agent from running.
    bool AnotherAgentRuns() const { return m_bTaken; }

    // "zemko-agent.lock" in the user's runtime folder (Qt's, which is private).
    static std::string DefaultPath();

private:
    int m_fd;
    bool m_bTaken = false;
};
