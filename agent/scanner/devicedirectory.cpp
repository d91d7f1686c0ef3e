#include "devicedirectory.h"

#include <QString>
#include <QVariantMap>
#include <utility>

#include "statustexts.h"
#include "workpaths.h"
#include "zemkologger.h"
#include "zemkosettings.h"

CDeviceDirectory::CDeviceDirectory()
    : m_cache(DeviceCacheFile()),
      m_local(BackendGroup::Local, ListenerFor(BackendGroup::Local)),
      m_network(BackendGroup::Network, ListenerFor(BackendGroup::Network))
{
    for (const CSaneClient::Device& device : m_cache.Load())
        ListedBy(BackendGroups::OfDevice(device.name)).push_back(device);
    m_devices = TableOf(AllListed());
    RequestListing();
}

CDeviceDirectory::~CDeviceDirectory()
{
    Stop();
}

void CDeviceDirectory::Stop()
{
    m_local.Stop();
    m_network.Stop();
}

void CDeviceDirectory::RequestListing()
{
    m_local.Request();
    m_network.Request();
}

std::vector<ScanDevice> CDeviceDirectory::Devices() const
{
    std::vector<ScanDevice> devices;
    for (const auto& entry : m_devices)
        devices.push_back({entry.first, entry.second});
    return devices;
}

ScanDevice CDeviceDirectory::Remembered() const
{
    const QVariant remembered = ReadSetting(Setting::SelectedScanner);
    if (!remembered.isValid())
        return {};
    const QString wanted = remembered.toString().toLower();
    // The very device it last scanned with, while it is attached; else its model's row.
    const std::string device = ReadSetting(Setting::SelectedDevice).toString().toLatin1().toStdString();
    for (const CSaneClient::Device& listed : AllListed()) {
        if (listed.name == device && QString::fromLatin1(listed.model.c_str()).toLower() == wanted)
            return {listed.model, listed.name};
    }
    for (const auto& entry : m_devices) {
        if (QString::fromLatin1(entry.first.c_str()).toLower() == wanted)
            return {entry.first, entry.second};
    }
    return {};
}

ScanDevice CDeviceDirectory::Selected() const
{
    const ScanDevice remembered = Remembered();
    if (!remembered.Empty() || m_devices.empty())
        return remembered;
    return {m_devices.begin()->first, m_devices.begin()->second};
}

bool CDeviceDirectory::MayEndWait(bool scan) const
{
    if (!Listing())
        return true;
    if (!scan || !ReadSetting(Setting::SelectedScanner).isValid())
        return !m_round.models.empty();
    const ScanDevice remembered = Remembered();
    return !remembered.Empty() && m_round.models.count(remembered.model) > 0;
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

void CDeviceDirectory::OnGroupListed(BackendGroup group, ScanStatus status, const DeviceList& devices)
{
    const bool answered = status == ScanStatus::Good;
    if (answered) {
        // A group cut short keeps its devices of before: only its own listing replaces them.
        ListedBy(group) = devices;
        const DeviceList all = AllListed();
        m_cache.Save(all);
        m_devices = TableOf(all);
        m_round.answered = true;
        for (const CSaneClient::Device& device : devices)
            m_round.models.insert(device.model);
    }
    m_round.lost = m_round.lost || status == CSaneClient::kNoAnswer;
    if (Listing()) {
        if (answered)
            emit Listed();
        return;
    }
    // Every group has had its say, in whichever order; a listing that merely failed is
    // repeated soon.
    const Round round = std::exchange(m_round, Round());
    if (round.lost && (m_devices.empty() || !round.answered))
        emit ListingLost();
    else if (round.answered)
        emit Listed();
}

CGroupLister::Result CDeviceDirectory::ListenerFor(BackendGroup group)
{
    return [this, group](ScanStatus status, const DeviceList& devices) { OnGroupListed(group, status, devices); };
}

CDeviceDirectory::DeviceList& CDeviceDirectory::ListedBy(BackendGroup group)
{
    return group == BackendGroup::Network ? m_networkDevices : m_localDevices;
}

CDeviceDirectory::DeviceList CDeviceDirectory::AllListed() const
{
    DeviceList all = m_localDevices;
    all.insert(all.end(), m_networkDevices.begin(), m_networkDevices.end());
    return all;
}

CDeviceDirectory::Table CDeviceDirectory::TableOf(const DeviceList& devices)
{
    Table table;
    for (const CSaneClient::Device& device : devices) {
        zmkLog(LogTrace, "name %s,  model  %s", device.name.c_str(), device.model.c_str());
        // The first device of a model stands for it.
        table.emplace(device.model, device.name);
    }
    return table;
}
