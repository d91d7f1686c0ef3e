#pragma once

#include <QObject>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devicecache.h"
#include "saneclient.h"
#include "scandevice.h"

class CSaneWorker;

// The devices the user can scan with: listed by a worker of its own (a slow listing never
// holds up a scan), kept on disk between runs, one row per model; and what the user chose
// with them: the remembered scanner and the source last used with each model. Lives on
// the GUI thread; the listing runs on its own thread.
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
    // A listing has completed and Devices() holds its result.
    void Listed();
    // The listing worker stopped answering: nothing new is known.
    void ListingLost();

private:
    using Table = std::map<std::string, std::string>;

    // Listing thread.
    void List();
    static Table TableOf(const std::vector<CSaneClient::Device>& devices);

    Table m_devices;
    const CDeviceCache m_cache;
    CSaneClient m_client;
    std::atomic<bool> m_bListing{false};
    std::atomic<bool> m_bStopped{false};
    // Stopped first in the destructor: its tasks use everything above.
    std::unique_ptr<CSaneWorker> m_pLister;
};
