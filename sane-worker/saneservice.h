#pragma once

#include <sane/sane.h>

#include "backendgroup.h"
#include "backendselection.h"
#include "saneoptions.h"
#include "workerchannel.h"

// The worker's side of the socket: initialises SANE, then carries out the agent's commands
// one by one on the one open device until the agent closes the socket.
class CSaneService
{
public:
    // A listing worker's libsane loads only `group`'s backends.
    CSaneService(CWorkerChannel channel, BackendGroup group) : m_channel(channel), m_group(group) {}

    // Returns once the agent has gone; the device is closed by then.
    void Run();

private:
    // False once the answer could not be sent.
    bool Serve(CWorkerChannel::Message& request);
    bool List();
    bool Open(CWorkerPayload& request);
    bool Configure(CWorkerPayload& request);
    bool Start();
    bool Read();
    bool Answer(WorkerCommand command, SANE_Status status, const CWorkerPayload& payload = CWorkerPayload());
    void CloseDevice();

    CWorkerChannel m_channel;
    const BackendGroup m_group;
    SANE_Handle m_hDevice = nullptr;
    CSaneOptions m_options;
};
