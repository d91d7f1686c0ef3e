#pragma once

#include <cstdint>
#include <string>

#include "ipcprotocol.h"

// One state record from the agent: its kind, the state (or the scan mode), the
// additional number of a scan state and the description.
struct JobEvent {
    RecordKind kind = RecordKind::None;
    int32_t state = 0;
    int32_t info = 0;
    std::wstring description;

    static JobEvent Scan(ScanState state, int32_t info = 0, std::wstring description = std::wstring());
    static JobEvent Print(PrintState state, std::wstring description = std::wstring());
    // What a client reports when the request of `command` could not reach the
    // agent or its job's connection was lost: NotSent of the matching kind.
    static JobEvent NotSent(Command command);

    // A description of 512 characters or more travels as an empty one.
    IpcResponse ToWire() const;
    // A description from the wire may lack its terminating zero.
    static JobEvent FromWire(const IpcResponse& record);

    // True for the kinds a page callback receives: scan and print states and the
    // chosen scanner.
    bool ReachesPage() const;
    // True for the last state of a scan or print job.
    bool EndsJob() const;
};
