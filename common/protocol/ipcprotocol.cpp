#include "ipcprotocol.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

IpcRequest InitIpcRequest()
{
    IpcRequest request;
    memset(&request, 0, sizeof(request));
    return request;
}

IpcResponse InitIpcResponse()
{
    IpcResponse response;
    memset(&response, 0, sizeof(response));
    return response;
}

void FillNarrowField(char* field, size_t size, const std::string& text)
{
    if (size == 0)
        return;
    size_t count = std::min(text.size(), size - 1);
    memcpy(field, text.data(), count);
    memset(field + count, 0, size - count);
}

bool IsTerminatedField(const char* field, size_t size)
{
    return memchr(field, 0, size) != nullptr;
}

bool FillDescription(IpcResponse& record, const std::wstring& description)
{
    memset(record.szDescription, 0, sizeof(record.szDescription));
    if (description.size() >= ZEMKO_DESCRIPTION_SIZE)
        return false;
    wmemcpy(record.szDescription, description.data(), description.size());
    return true;
}

IpcRequest InitIpcRequest(Command command)
{
    IpcRequest request = InitIpcRequest();
    request.nCmd = Wire(command);
    return request;
}
