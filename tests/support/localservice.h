#pragma once

#include <string>
#include <vector>

#include "childprocess.h"

// A local HTTP service of the tests (a Python script) as a child process: started with
// "--port 0 --port-file FILE" and its own options, ready once it wrote its port, its output
// captured in a folder the caller owns.
class LocalService
{
public:
    LocalService() = default;
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Returns once the service listens; false when it did not start.
    bool Start(const std::string& interpreter, const std::string& script, const std::vector<std::string>& options,
               const std::string& folder);
    // SIGTERM, then SIGKILL when it has not ended within 3 s.
    void Stop();

    // POSTs a JSON object to /control; true when answered with 200.
    bool Control(const std::string& json) const;

    int Port() const { return m_port; }
    std::string Output() const;

private:
    ChildProcess m_process;
    std::string m_folder;
    int m_port = 0;
};
