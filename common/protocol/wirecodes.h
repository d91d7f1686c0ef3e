#pragma once

#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <vector>

// Every number the plug-in, the native host, the extension and the agent exchange,
// each declared once. The extension's copy is generated from these at build time.

// Requests (IpcRequest::nCmd).
enum class Command : int32_t {
    None = 0,  // no record at all
    Scan = 100,
    SelectScanner = 101,
    GetScanner = 102,
    StopScan = 103,
    Print = 104,
    SetScanMode = 105,
    Ping = 1000,
};

// State records (IpcResponse::nCmd). The first three share their numbers with the
// commands that cause them.
enum class RecordKind : int32_t {
    None = 0,
    ScanState = 100,
    ScannerChosen = 101,
    SelectedScanner = 102,
    PrintState = 103,
    ScanMode = 104,
};

// States of kind RecordKind::ScanState. -5 has two causes with one number.
enum class ScanState : int32_t {
    Started = 1,
    Scanned = 2,
    Processing = 3,
    Uploading = 4,
    Uploaded = 5,
    JobDone = 6,
    NotSent = -1,  // made up by the client when the request could not reach the agent
    NoScanner = -2,
    Busy = -3,
    UploadFailed = -4,
    NoSane = -5,
    ProcessFailed = -5,
    ScannerFailed = -9,
};

// Scan state Started carries this info value.
constexpr int32_t kScanStartedInfo = 5;

// States of kind RecordKind::PrintState.
enum class PrintState : int32_t {
    Started = 1,
    Rendered = 2,
    Done = 3,
    NotSent = -1,  // made up by the client when the request could not reach the agent
    Refused = -6,
    NoPages = -7,
    PrinterFailed = -8,  // the printing system refused the job, lost it or held it too long
};

// The "scan_mode" setting.
enum class ScanMode : int32_t {
    Ask = 1,         // the page lets the user choose the scanner
    Remembered = 5,  // the remembered scanner is used
};

// Kind of page a scan job makes: gray pages become fax PNGs, colour pages are
// uploaded as scanned (JPEG).
enum class FaxType : int32_t {
    Gray = 1,
    Color = 2,
};
constexpr FaxType FaxTypeGray = FaxType::Gray;
constexpr FaxType FaxTypeColor = FaxType::Color;

// The page method whose argument picks the scanner dialogue.
constexpr int32_t kScannerSelector = 5;

// The number a code has on the wire.
template <typename Code, typename = std::enable_if_t<std::is_enum<Code>::value>>
constexpr int32_t Wire(Code code)
{
    return static_cast<int32_t>(code);
}

// True when a scan or print state is the last one of its job.
constexpr bool EndsJob(ScanState state)
{
    return state == ScanState::JobDone || Wire(state) < 0;
}

constexpr bool EndsJob(PrintState state)
{
    return state == PrintState::Done || Wire(state) < 0;
}

// Every code above under its group and name, for the generated extension constants.
struct WireName {
    const char* group;
    const char* name;
    int32_t value;
};
const std::vector<WireName>& WireNames();

bool IsFaxType(int32_t value);
bool IsScanMode(int32_t value);

std::ostream& operator<<(std::ostream& out, FaxType type);
