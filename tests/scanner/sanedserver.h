#pragma once

#include <string>

#include "childprocess.h"
#include "saneconfigdir.h"

// Debian's saned serving the backends of a SANE configuration folder (the zemkotest devices
// written there) on a loopback address of its own, started and ended by the test by its id.
class SanedServer
{
public:
    explicit SanedServer(const SaneConfigDir& served) : m_served(served) {}
    ~SanedServer() { Stop(); }
    SanedServer(const SanedServer&) = delete;
    SanedServer& operator=(const SanedServer&) = delete;

    // True once saned accepts connections; `address` keeps the address of an earlier start.
    bool Start(const std::string& address = "");
    // Ends saned and the processes it has started for its connections.
    void Stop();

    const std::string& Address() const { return m_address; }
    // A net.conf that asks this server.
    std::string NetConf() const { return "connect_timeout = 3\n" + m_address + "\n"; }
    // A device of the served folder as the net backend names it.
    std::string DeviceName(const std::string& device) const { return "net:" + m_address + ":zemkotest:" + device; }

private:
    bool Accepting() const;

    const SaneConfigDir& m_served;
    ChildProcess m_saned;
    std::string m_address;
};
