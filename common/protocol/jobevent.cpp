#include "jobevent.h"

#include <cwchar>

JobEvent JobEvent::Scan(ScanState state, int32_t info, std::wstring description)
{
    return JobEvent{RecordKind::ScanState, Wire(state), info, std::move(description)};
}

JobEvent JobEvent::Print(PrintState state, std::wstring description)
{
    return JobEvent{RecordKind::PrintState, Wire(state), 0, std::move(description)};
}

JobEvent JobEvent::NotSent(Command command)
{
    if (command == Command::Scan)
        return Scan(ScanState::NotSent);
    if (command == Command::Print)
        return Print(PrintState::NotSent);
    return JobEvent();
}

IpcResponse JobEvent::ToWire() const
{
    IpcResponse record = InitIpcResponse();
    record.nCmd = Wire(kind);
    record.nState = state;
    record.nInfo = info;
    FillDescription(record, description);
    return record;
}

JobEvent JobEvent::FromWire(const IpcResponse& record)
{
    return JobEvent{static_cast<RecordKind>(record.nCmd), record.nState, record.nInfo,
                    std::wstring(record.szDescription, wcsnlen(record.szDescription, ZEMKO_DESCRIPTION_SIZE))};
}

bool JobEvent::ReachesPage() const
{
    return kind == RecordKind::ScanState || kind == RecordKind::ScannerChosen || kind == RecordKind::PrintState;
}

bool JobEvent::EndsJob() const
{
    if (kind == RecordKind::ScanState)
        return ::EndsJob(static_cast<ScanState>(state));
    if (kind == RecordKind::PrintState)
        return ::EndsJob(static_cast<PrintState>(state));
    return false;
}
