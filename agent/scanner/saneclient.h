#pragma once

#include <QRect>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "frameparameters.h"
#include "scansources.h"
#include "scanstatus.h"
#include "workerchannel.h"

// The agent's end of zemko-sane-worker: starts the worker on first need, sends it one
// command at a time and waits for the answer within that command's deadline. A worker that
// misses a deadline or dies is killed and forgotten, and the call answers kNoAnswer; the
// next call starts a fresh worker. Used from one thread at a time.
class CSaneClient
{
public:
    struct Device {
        std::string name;
        std::string vendor;
        std::string model;
    };
    // Milliseconds each command may take; ZEMKO_SANE_DEADLINE_MS sets them all (for tests).
    struct Deadlines {
        int list = 30000;
        int open = 20000;
        int start = 30000;
        int read = 30000;
        int close = 10000;
        static Deadlines FromEnvironment();
    };
    // The status of a command the worker never answered.
    static constexpr ScanStatus kNoAnswer = ScanStatus::NoAnswer;

    CSaneClient();
    // A worker started with `workerArgs` (a listing worker's group of backends) and these deadlines.
    CSaneClient(std::vector<std::string> workerArgs, Deadlines deadlines);
    ~CSaneClient();
    CSaneClient(const CSaneClient&) = delete;
    CSaneClient& operator=(const CSaneClient&) = delete;

    // Starts a worker when none runs; its sane_init status and version code.
    ScanStatus Connect(int& version);
    ScanStatus List(std::vector<Device>& devices);
    ScanStatus Open(const std::string& name, CScanSources& sources);
    // `scan` also applies the area (percent of the device's defaults) and resolution.
    ScanStatus Configure(bool scan, const QRect& area, const std::string& source, int& resolution);
    ScanStatus Start(CFrameParameters& parameters);
    // The next chunk of the frame; ScanStatus::Eof comes with the frame's last bytes.
    ScanStatus Read(std::vector<unsigned char>& data);
    ScanStatus Cancel();
    ScanStatus Close();
    // Lets the worker end SANE and exit; kills it when it does not within the close deadline.
    void Stop();
    bool Running() const { return m_pid > 0; }
    // Any thread: kills the worker at once; a command waiting on it answers kNoAnswer.
    void Interrupt();

private:
    ScanStatus Call(WorkerCommand command, const CWorkerPayload& request, int deadlineMs, CWorkerPayload& answer);
    bool Launch();
    bool Await(CWorkerChannel::Message& answer, int deadlineMs);
    void Kill();

    const std::string m_path;
    const std::vector<std::string> m_args;
    const Deadlines m_deadlines;
    int m_fd = -1;
    pid_t m_pid = -1;
    // Held while the worker is reaped and its id forgotten, so that Interrupt never
    // signals an id the system may have given to another process.
    std::mutex m_reapLock;
    ScanStatus m_initStatus = kNoAnswer;
    int m_nVersion = 0;
};
