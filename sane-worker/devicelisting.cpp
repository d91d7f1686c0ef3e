#include "devicelisting.h"

#include <vector>

#include "workerprotocol.h"
#include "zemkologger.h"

namespace {

std::string Text(const char* text)
{
    const std::string whole = text ? text : "";
    if (whole.size() <= WorkerProtocol::kMaxDeviceText)
        return whole;
    zmkLog(LogFailedStep, "A device text of %zu bytes is cut to %zu", whole.size(), WorkerProtocol::kMaxDeviceText);
    return whole.substr(0, WorkerProtocol::kMaxDeviceText);
}

bool Listable(const SANE_Device* device)
{
    const std::string name = device->name ? device->name : "";
    if (name.size() <= WorkerProtocol::kMaxDeviceName)
        return true;
    zmkLog(LogFailedStep, "A device with a name of %zu bytes is left out", name.size());
    return false;
}

} // namespace

CWorkerPayload DeviceListing(const SANE_Device* const* devices)
{
    std::vector<const SANE_Device*> listed;
    for (int i = 0; devices && devices[i]; ++i) {
        if (int(listed.size()) == WorkerProtocol::kMaxDevices) {
            zmkLog(LogFailedStep, "Only the first %i devices are listed", WorkerProtocol::kMaxDevices);
            break;
        }
        if (Listable(devices[i]))
            listed.push_back(devices[i]);
    }
    CWorkerPayload answer;
    answer.Add(int32_t(listed.size()));
    for (const SANE_Device* device : listed)
        answer.Add(device->name ? device->name : "").Add(Text(device->vendor)).Add(Text(device->model));
    return answer;
}
