#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "backendgroup.h"
#include "saneclient.h"

class CSaneWorker;

// One group of backends (the local ones, or those that reach scanners over the network)
// listed by a worker process of its own, on a thread of its own, within the group's deadline:
// a group cut short at its deadline takes nothing of the other group with it. Lives on the
// GUI thread, where the results are handed over.
class CGroupLister
{
public:
    using Result = std::function<void(ScanStatus, const std::vector<CSaneClient::Device>&)>;

    // `listed` runs on the GUI thread after every listing of the group, with its outcome.
    CGroupLister(BackendGroup group, Result listed);
    ~CGroupLister();
    CGroupLister(const CGroupLister&) = delete;
    CGroupLister& operator=(const CGroupLister&) = delete;

    // Any thread: a listing unless one is queued or running already.
    void Request();
    // Ends the thread; a listing under way is cut short.
    void Stop();
    // GUI thread: a listing is queued or running, or its result is on its way.
    bool Listing() const { return m_bListing; }

private:
    // Listing thread.
    void List();
    static CSaneClient::Deadlines DeadlinesOf(BackendGroup group);

    CSaneClient m_client;
    const Result m_listed;
    std::atomic<bool> m_bListing{false};
    std::atomic<bool> m_bStopped{false};
    // Stopped first: its tasks use everything above.
    std::unique_ptr<CSaneWorker> m_pLister;
};
