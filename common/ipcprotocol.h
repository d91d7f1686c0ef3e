#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Records exchanged over the local socket between the plug-in and the agent.
// Fixed sizes, native byte order, no padding, no framing beyond the size.

#define ZEMKO_SOCKET_PATH "/tmp/zemkosocket"

// Request commands (IpcRequest::nCmd) and record kinds (IpcResponse::nCmd).
enum : int32_t {
    ZEMKO_CLIENT_CMD_SCAN = 100,
    ZEMKO_CLIENT_CMD_SELECT_SCANNER = 101,
    ZEMKO_CLIENT_CMD_GET_SCANNER = 102,
    ZEMKO_CLIENT_CMD_STOP_SCAN = 103,
    ZEMKO_CLIENT_CMD_PRINT = 104,
    ZEMKO_CLIENT_CMD_SET_SCAN_MODE = 105,
    ZEMKO_CLIENT_CMD_PING = 1000,
};

enum : int32_t {
    ZEMKO_SERVER_STATE_PRINT = 103,
    ZEMKO_SERVER_STATE_SCAN_MODE = 104,
};

// Scan states (kind ZEMKO_CLIENT_CMD_SCAN).
enum : int32_t {
    ZEMKO_SCAN_STATE_STARTED = 1,
    ZEMKO_SCAN_STATE_SCANNED = 2,
    ZEMKO_SCAN_STATE_PROCESSING = 3,
    ZEMKO_SCAN_STATE_UPLOADING = 4,
    ZEMKO_SCAN_STATE_UPLOADED = 5,
    ZEMKO_SCAN_STATE_JOB_DONE = 6,
    ZEMKO_SCAN_STATE_NOT_SENT = -1,
    ZEMKO_SCAN_STATE_NO_SCANNER = -2,
    ZEMKO_SCAN_STATE_BUSY = -3,
    ZEMKO_SCAN_STATE_UPLOAD_FAILED = -4,
    ZEMKO_SCAN_STATE_NO_SANE = -5,
    ZEMKO_SCAN_STATE_PROCESS_FAILED = -5,
    ZEMKO_SCAN_STATE_SCANNER_FAILED = -9,
};

// Scan state 1 carries this info value.
constexpr int32_t ZEMKO_SCAN_STARTED_INFO = 5;

// Print states (kind ZEMKO_SERVER_STATE_PRINT).
enum : int32_t {
    ZEMKO_PRINT_STATE_STARTED = 1,
    ZEMKO_PRINT_STATE_RENDERED = 2,
    ZEMKO_PRINT_STATE_DONE = 3,
    ZEMKO_PRINT_STATE_NOT_SENT = -1,
    ZEMKO_PRINT_STATE_REFUSED = -6,
    ZEMKO_PRINT_STATE_NO_PAGES = -7,
};

constexpr size_t ZEMKO_APIKEY_SIZE = 512;
constexpr size_t ZEMKO_PRINTCMD_SIZE = 2048;
constexpr size_t ZEMKO_DESCRIPTION_SIZE = 512;

// Every field sits at its natural alignment, so the layout has no padding;
// the assertions below hold the wire offsets.
struct IpcRequest {
    int32_t nCmd;
    int32_t nJobId;
    char szApikey[ZEMKO_APIKEY_SIZE];
    int32_t nFaxType;
    int32_t nMessageId;
    char szPrintCmd[ZEMKO_PRINTCMD_SIZE];
};

struct IpcResponse {
    int32_t nCmd;
    int32_t nState;
    int32_t nInfo;
    wchar_t szDescription[ZEMKO_DESCRIPTION_SIZE];
};

static_assert(sizeof(wchar_t) == 4, "descriptions are UTF-32 on the wire");
static_assert(sizeof(IpcRequest) == 2576, "IpcRequest size");
static_assert(offsetof(IpcRequest, nCmd) == 0, "IpcRequest::nCmd");
static_assert(offsetof(IpcRequest, nJobId) == 4, "IpcRequest::nJobId");
static_assert(offsetof(IpcRequest, szApikey) == 8, "IpcRequest::szApikey");
static_assert(offsetof(IpcRequest, nFaxType) == 520, "IpcRequest::nFaxType");
static_assert(offsetof(IpcRequest, nMessageId) == 524, "IpcRequest::nMessageId");
static_assert(offsetof(IpcRequest, szPrintCmd) == 528, "IpcRequest::szPrintCmd");
static_assert(sizeof(IpcResponse) == 2060, "IpcResponse size");
static_assert(offsetof(IpcResponse, nCmd) == 0, "IpcResponse::nCmd");
static_assert(offsetof(IpcResponse, nState) == 4, "IpcResponse::nState");
static_assert(offsetof(IpcResponse, nInfo) == 8, "IpcResponse::nInfo");
static_assert(offsetof(IpcResponse, szDescription) == 12, "IpcResponse::szDescription");

IpcRequest InitIpcRequest();
IpcResponse InitIpcResponse();

// Copies text into a narrow field, cut to fit and always terminated.
template <size_t N>
void FillNarrowField(char (&field)[N], const std::string& text);

// Copies a description only when it fits whole with its terminating zero;
// otherwise the field is left empty. Returns whether it was copied.
bool FillDescription(IpcResponse& record, const std::wstring& description);

// True when the field holds a NUL inside its bounds.
template <size_t N>
bool IsTerminatedField(const char (&field)[N]);

void FillNarrowField(char* field, size_t size, const std::string& text);
bool IsTerminatedField(const char* field, size_t size);

template <size_t N>
void FillNarrowField(char (&field)[N], const std::string& text)
{
    FillNarrowField(field, N, text);
}

template <size_t N>
bool IsTerminatedField(const char (&field)[N])
{
    return IsTerminatedField(field, N);
}
