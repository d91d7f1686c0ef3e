#include "devicedirectory.h"

#include <QString>
#include <QVariantMap>
#include <chrono>

#include "saneworker.h"
#include "statustexts.h"
#include "workpaths.h"
#include "zemkologger.h"
#include "zemkosettings.h"

namespace {

constexpr auto kRefreshPeriod = std::chrono::seconds(300);
constexpr auto kDiscoveryPause = std::chrono::seconds(5);
using Request = CSaneWorker::Request;

} // namespace

CDeviceDirectory::CDeviceDirectory()
    : m_cache(DeviceCacheFile()),
      // Its worker starts with the first listing.
      m_pLister(std::make_unique<CSaneWorker>(nullptr))
{
    m_devices = TableOf(m_cache.Load());
    m_pLister->SetIdleTask([this] { List(); });
    RequestListing();
}

CDeviceDirectory::~CDeviceDirectory()
{
    Stop();
}

void CDeviceDirectory::Stop()
{
    // A listing may take its whole deadline; nobody waits for its result any more.
    m_bStopped = true;
    m_client.Interrupt();
    m_pLister->Stop();
}

void CDeviceDirectory::RequestListing()
{
    if (!m_bListing.exchange(true))
        m_pLister->Post(Request::List, 0, [this] { List(); });
}

std::vector<ScanDevice> CDeviceDirectory::Devices() const
{
    std::vector<ScanDevice> devices;
    for (const auto& entry : m_devices)
        devices.push_back({entry.first, entry.second});
    return devices;
}

ScanDevice CDeviceDirectory::Selected() const
{
    const QVariant remembered = ReadSetting(Setting::SelectedScanner);
    if (remembered.isValid()) {
        const QString wanted = remembered.toString().toLower();
        for (const auto& entry : m_devices) {
            if (QString::fromLatin1(entry.first.c_str()).toLower() == wanted)
                return {entry.first, entry.second};
        }
    }
    if (m_devices.empty())
        return {};
    return {m_devices.begin()->first, m_devices.begin()->second};
}

std::vector<ScanDevice> CDeviceDirectory::OpenOrder() const
{
    const ScanDevice selected = Selected();
    std::vector<ScanDevice> order{selected};
    for (const auto& entry : m_devices) {
        if (entry.second != selected.name)
            order.push_back({entry.first, entry.second});
    }
    return order;
}

std::string CDeviceDirectory::RememberedSource(const std::string& model)
{
    const QVariantMap sources = ReadSetting(Setting::ScanSources).toMap();
    return sources.value(QString::fromLatin1(model.c_str())).toString().toLatin1().toStdString();
}

void CDeviceDirectory::RememberSource(const std::string& model, const std::string& source)
{
    QVariantMap sources = ReadSetting(Setting::ScanSources).toMap();
    sources.insert(QString::fromLatin1(model.c_str()), QString::fromLatin1(source.c_str()));
    WriteSetting(Setting::ScanSources, sources);
}

void CDeviceDirectory::List()
{
    zmkLog(LogTrace, "DetectScanners");
    // The scanner is ending: a listing still queued is of no use.
    if (m_bStopped)
        return;
    m_bListing = true;
    std::vector<CSaneClient::Device> devices;
    ScanStatus status = ScanStatus::NoMemory;
    try {
        status = m_client.List(devices);
    } catch (...) {
        zmkLog(LogError, "Error at enumerate scanners");
    }
    LogScanStatus(LogTrace, "sane_get_devices has finished", status);
    m_bListing = false;
    if (status == ScanStatus::Good) {
        m_cache.Save(devices);
        m_pLister->Deliver([this, table = TableOf(devices)] {
            m_devices = table;
            emit Listed();
        });
    } else if (status == CSaneClient::kNoAnswer) {
        m_pLister->Deliver([this] { emit ListingLost(); });
    }
    // A listing loads every backend there is: its worker is not kept resident between listings.
    m_client.Stop();
    // A backend that hangs in its listing is not asked again soon; a failed listing is.
    const bool settled = status == ScanStatus::Good || status == CSaneClient::kNoAnswer;
    m_pLister->ScheduleIdleTask(settled ? kRefreshPeriod : kDiscoveryPause);
}

CDeviceDirectory::Table CDeviceDirectory::TableOf(const std::vector<CSaneClient::Device>& devices)
{
    Table table;
    for (const CSaneClient::Device& device : devices) {
        zmkLog(LogTrace, "name %s,  model  %s", device.name.c_str(), device.model.c_str());
        // The first device of a model stands for it.
        table.emplace(device.model, device.name);
    }
    return table;
}
