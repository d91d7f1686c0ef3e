#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "childprocess.h"
#include "tempdir.h"

// A private print scheduler for tests: Debian's cupsd with a configuration, folder and
// loopback port of its own, and IPP Everywhere printers from ippeveprinter on loopback,
// each behind a queue made with `lpadmin -m everywhere`, that keep every document they
// receive. Everything it starts it ends by PID when it goes away.
class CupsScheduler
{
public:
    // What one printer was sent: the document and the job's copies and paper.
    struct Received {
        std::string document;
        int copies;
        std::string media;  // the paper size asked for, "21000x29700" in hundredths of a millimetre
    };

    CupsScheduler();
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    // Starts the scheduler; the value for CUPS_SERVER on success, empty otherwise.
    std::string Start();
    // Starts a printer and a queue for it whose default paper is `pageSize` (A4, Letter).
    bool AddQueue(const std::string& queue, const std::string& pageSize);
    bool SetDefault(const std::string& queue);
    // The printer behind the queue goes away, or comes back on the same port.
    void StopPrinter(const std::string& queue);
    bool StartPrinter(const std::string& queue);

    // Runs one of the scheduler's command-line tools against it; true on status 0.
    bool Run(const std::string& tool, const std::vector<std::string>& args);
    std::vector<Received> ReceivedBy(const std::string& queue) const;

    // The printer holds a job named `slow` this long before it finishes it.
    static constexpr int kSlowJobMs = 2500;

    std::string Server() const { return m_server; }
    // The scheduler's log, for failure messages.
    std::string Log() const;

private:
    struct Printer {
        int port;
        std::string folder;
        int runs = 0;
        std::unique_ptr<ChildProcess> process;
    };

    bool StartBus();
    bool WriteConfiguration(int port);
    bool StartPrinter(Printer& printer, const std::string& queue);
    std::vector<std::string> ToolEnvironment() const;

    TempDir m_dir;
    ChildProcess m_bus;
    ChildProcess m_cupsd;
    std::string m_server;
    std::map<std::string, Printer> m_printers;
};
