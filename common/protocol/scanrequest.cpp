#include "scanrequest.h"

#include <cstring>

IpcRequest ScanRequest::ToWire() const
{
    IpcRequest request = InitIpcRequest(Command::Scan);
    request.nJobId = jobId;
    FillNarrowField(request.szApikey, apiKey);
    request.nFaxType = Wire(faxType);
    request.nMessageId = messageId;
    return request;
}

ScanRequest ScanRequest::FromWire(const IpcRequest& request)
{
    ScanRequest scan;
    scan.jobId = request.nJobId;
    scan.apiKey.assign(request.szApikey, strnlen(request.szApikey, sizeof(request.szApikey)));
    scan.messageId = request.nMessageId;
    scan.faxType = static_cast<FaxType>(request.nFaxType);
    return scan;
}
