#pragma once

#include <string>
#include <vector>

#include "localservice.h"
#include "tempdir.h"

// The eSCL scanner of esclendpoint.py as a child process on a free loopback port, for
// sane-airscan to reach through an airscan.conf (see SaneConfigDir::WriteAirscan).
class EsclEndpoint
{
public:
    // `options` are esclendpoint.py's, e.g. {"--platen", jpeg, "--sheet", jpeg}. Returns once
    // it listens; false when it did not start.
    bool Start(const std::vector<std::string>& options = {});
    // Ends it, and with it any connection it keeps silent.
    void Stop() { m_service.Stop(); }
    // Changes its settings for the next jobs, e.g. R"({"silent_after": null})".
    bool Control(const std::string& json) const { return m_service.Control(json); }

    // The device's URL for airscan.conf, e.g. "http://127.0.0.1:40123/eSCL".
    std::string Url() const;
    int Port() const { return m_service.Port(); }
    // The requests served so far, one "METHOD PATH STATUS" line each.
    std::string Output() const { return m_service.Output(); }

private:
    TempDir m_dir;
    LocalService m_service;
};
