#pragma once

#include <string>

// A network scanner host that accepts every connection and never answers: a socket listening
// on SANE's port whose connections the kernel accepts and nobody reads.
class SilentHost
{
public:
    SilentHost();
    ~SilentHost();
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    bool Listening() const { return m_fd >= 0; }
    const std::string& Address() const { return m_address; }

private:
    int m_fd = -1;
    std::string m_address;
};
