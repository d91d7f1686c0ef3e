#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wirecodes.h"

// Records exchanged over the local socket between the plug-in and the agent.
// Fixed sizes, native byte order, no padding, no framing beyond the size.

#define ZEMKO_SOCKET_PATH "/tmp/zemkosocket"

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
// A zeroed request carrying only its command.
IpcRequest InitIpcRequest(Command command);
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
