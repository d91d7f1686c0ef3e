#pragma once

#include <QJsonObject>

#include <string>
#include <vector>

#include "childprocess.h"
#include "localservice.h"
#include "tempdir.h"

// The local fax service (faxservice.py) as a child process on a free loopback port,
// with its store folder, journal and output in a scratch folder of its own.
class FaxServiceProcess
{
public:
    FaxServiceProcess() = default;
    FaxServiceProcess(const FaxServiceProcess&) = delete;
    FaxServiceProcess& operator=(const FaxServiceProcess&) = delete;

    // `options` are further command-line options of faxservice.py, e.g. {"--upload", "refuse"}.
    // Returns once the service listens; false when it did not start.
    bool Start(const std::vector<std::string>& options = {});
    void Stop();

    int Port() const { return m_service.Port(); }
    // The endpoint, e.g. "http://127.0.0.1:40123/services/zemkoplugin".
    std::string Url(const std::string& scheme = "http", const std::string& host = "127.0.0.1") const;
    std::string StoreDir() const { return m_dir.File("store"); }
    // One object per request received, in order.
    std::vector<QJsonObject> Journal() const;
    std::string Output() const;

    // Changes answer settings of a plain-http service (POST /control); true when taken.
    bool Control(const std::string& json);

private:
    TempDir m_dir;
    LocalService m_service;
};
