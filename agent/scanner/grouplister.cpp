#include "grouplister.h"

#include <algorithm>
#include <chrono>

#include "saneworker.h"
#include "statustexts.h"
#include "zemkologger.h"

namespace {

constexpr auto kRefreshPeriod = std::chrono::seconds(300);
constexpr auto kDiscoveryPause = std::chrono::seconds(5);
// A host named in a network backend's configuration may accept and never answer: the network
// listing gets less time than the local one, so that a silent host holds up no wait for long.
constexpr int kNetworkListingMs = 10000;

const char* GroupWord(BackendGroup group)
{
    return group == BackendGroup::Network ? "network" : "local";
}

} // namespace

CGroupLister::CGroupLister(BackendGroup group, Result listed)
    : m_client({"--backends", GroupWord(group)}, DeadlinesOf(group)),
      m_listed(std::move(listed)),
      // Its worker starts with the first listing.
      m_pLister(std::make_unique<CSaneWorker>(nullptr))
{
    m_pLister->SetIdleTask([this] { List(); });
}

CGroupLister::~CGroupLister()
{
    Stop();
}

void CGroupLister::Request()
{
    if (!m_bListing.exchange(true))
        m_pLister->Post(CSaneWorker::Request::List, 0, [this] { List(); });
}

void CGroupLister::Stop()
{
    // A listing may take its whole deadline; nobody waits for its result any more.
    m_bStopped = true;
    m_client.Interrupt();
    m_pLister->Stop();
}

void CGroupLister::List()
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
    // A listing loads every backend of its group: its worker is not kept resident between listings.
    m_client.Stop();
    m_pLister->Deliver([this, status, devices] {
        m_bListing = false;
        m_listed(status, devices);
    });
    // A backend that hangs in its listing is not asked again soon; a failed listing is.
    const bool settled = status == ScanStatus::Good || status == CSaneClient::kNoAnswer;
    m_pLister->ScheduleIdleTask(settled ? kRefreshPeriod : kDiscoveryPause);
}

CSaneClient::Deadlines CGroupLister::DeadlinesOf(BackendGroup group)
{
    CSaneClient::Deadlines deadlines = CSaneClient::Deadlines::FromEnvironment();
    if (group == BackendGroup::Network)
        deadlines.list = std::min(deadlines.list, kNetworkListingMs);
    return deadlines;
}
