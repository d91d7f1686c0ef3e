#pragma once

#include <csignal>

// Keeps SIGPIPE away from the calling thread for the object's lifetime. TLS writes
// go through OpenSSL, which cannot be given MSG_NOSIGNAL: a service that closes the
// connection mid-upload would otherwise end the agent.
class CSigpipeBlock
{
public:
    CSigpipeBlock();
    ~CSigpipeBlock();
    CSigpipeBlock(const CSigpipeBlock&) = delete;
    CSigpipeBlock& operator=(const CSigpipeBlock&) = delete;

private:
    sigset_t m_oldMask;
    bool m_bWasPending;
};
