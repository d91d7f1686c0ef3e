#pragma once

#include <QObject>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devicecache.h"
#include "grouplister.h"
#include "saneclient.h"
#include "scandevice.h"

// The devices the user can scan with: listed by workers of their own (a slow listing never
// holds up a scan), the local backends apart from the network ones, so that a silent network
// host never holds up the scanner on the desk; kept on disk between runs, one row per model;
// and what the user chose with them: the remembered scanner and the source last used with each
// model. Lives on the GUI thread; each group lists on its own thread.
class CDeviceDirectory : public QObject
{
    Q_OBJECT

public:
    CDeviceDirectory();
    ~CDeviceDirectory() override;

    // Any thread: a listing unless one is queued or running already.
    void RequestListing();
    // Ends the listing thread; a listing under way is cut short.
    void Stop();

    bool Empty() const { return m_devices.empty(); }
    // A group's listing is still under way.
    bool Listing() const { return m_local.Listing() || m_network.Listing(); }
    // A wait for devices may end: every group has listed, or one that has answered since the
    // listings under way began lists a device, for a scan (`scan`) the remembered scanner
    // when there is one.
    bool MayEndWait(bool scan) const;
    // One row per model, in the model's order.
    std::vector<ScanDevice> Devices() const;
    // The remembered scanner, else the first one; empty when none is known.
    ScanDevice Selected() const;
    // The devices to try, the selected one first.
    std::vector<ScanDevice> OpenOrder() const;

    // The source last used with `model`, under the "scan_sources" key.
    static std::string RememberedSource(const std::string& model);
    static void RememberSource(const std::string& model, const std::string& source);

signals:
    // A group's listing has completed and Devices() holds it beside the other group's last
    // one; once more when the last group ends without an answer of its own.
    void Listed();
    // The listings have ended, a worker stopped answering, and no device is known (or no
    // group answered at all).
    void ListingLost();

private:
    using DeviceList = std::vector<CSaneClient::Device>;
    using Table = std::map<std::string, std::string>;

    // The remembered scanner when it is among the devices, else empty.
    ScanDevice Remembered() const;
    CGroupLister::Result ListenerFor(BackendGroup group);
    void OnGroupListed(BackendGroup group, ScanStatus status, const DeviceList& devices);
    DeviceList& ListedBy(BackendGroup group);
    // The local devices first: of two devices of one model, the local one stands for it.
    DeviceList AllListed() const;
    static Table TableOf(const DeviceList& devices);

    const CDeviceCache m_cache;
    // The last listing of each group.
    DeviceList m_localDevices;
    DeviceList m_networkDevices;
    Table m_devices;
    // What the listings under way have brought so far: an answer, the models it listed, a
    // group cut short at its deadline.
    struct Round {
        bool answered = false;
        std::set<std::string> models;
        bool lost = false;
    };
    Round m_round;
    // Stopped first in the destructor: their results use everything above.
    CGroupLister m_local;
    CGroupLister m_network;
};
