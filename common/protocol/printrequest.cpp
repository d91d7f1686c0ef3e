#include "printrequest.h"

#include <cstring>

IpcRequest PrintRequest::ToWire() const
{
    IpcRequest request = InitIpcRequest(Command::Print);
    FillNarrowField(request.szApikey, apiKey);
    FillNarrowField(request.szPrintCmd, printCmd);
    return request;
}

PrintRequest PrintRequest::FromWire(const IpcRequest& request)
{
    PrintRequest print;
    print.apiKey.assign(request.szApikey, strnlen(request.szApikey, sizeof(request.szApikey)));
    print.printCmd.assign(request.szPrintCmd, strnlen(request.szPrintCmd, sizeof(request.szPrintCmd)));
    return print;
}
