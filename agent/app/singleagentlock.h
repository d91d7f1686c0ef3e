#pragma once

#include <string>

// One agent per user: an exclusive lock on a file in the user's private runtime folder,
// held for the agent's life. A second agent finds it taken and must leave the first alone.
class CSingleAgentLock
{
public:
    // Takes the lock on `path` without waiting; an empty path takes none.
    explicit CSingleAgentLock(const std::string& path);
    ~CSingleAgentLock();
    CSingleAgentLock(const CSingleAgentLock&) = delete;
    CSingleAgentLock& operator=(const CSingleAgentLock&) = delete;

    // True unless this agent holds the lock: another process holds it, or it could not
    // be taken at all, and then another agent could not be told apart: the agent ends
    // rather than run unlocked.
    bool AnotherAgentRuns() const { return m_fd < 0; }

    // "zemko-agent.lock" in the private runtime folder (see PrivateRuntimeFolder); empty
    // when there is none.
    static std::string DefaultPath();

private:
    int m_fd = -1;
};
