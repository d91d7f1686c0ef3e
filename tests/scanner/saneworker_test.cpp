#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "sanetestbed.h"
#include "saneworker.h"

namespace {

using Request = CSaneWorker::Request;

struct Posted {
    Request request;
    int job;
    const char* name;
};

} // namespace

// Job 1 ends (its stop arrives) while its preview is still on the SANE thread and more
// of its requests are queued; job 2 begins. Job 1's result never reaches the GUI thread,
// its queued acquisition is skipped, its device is still closed, and job 2 goes on.
TEST(SaneWorker, AnEndedJobsResultsAreDroppedAndItsAcquisitionsSkipped)
{
    SaneTestbed sane("number_of_devices 1\n");
    CSaneWorker worker(nullptr);
    worker.SetCurrentJob(1);
    std::atomic<bool> jobEnded{false};
    std::mutex lock;
    std::set<std::string> ran;
    std::vector<int> delivered;
    const auto note = [&](const char* name) {
        std::lock_guard<std::mutex> guard(lock);
        ran.insert(name);
    };

    worker.Post(Request::Preview, 1, [&] {
        note("preview 1");
        while (!jobEnded)
            std::this_thread::yield();
        worker.Deliver(1, [&] { delivered.push_back(1); });
    });
    const Posted queued[] = {{Request::Open, 1, "open 1"},   {Request::Preview, 1, "preview 1 again"},
                             {Request::Scan, 1, "scan 1"},   {Request::List, 1, "list"},
                             {Request::Close, 1, "close 1"}, {Request::Open, 2, "open 2"}};
    for (const Posted& posted : queued)
        worker.Post(posted.request, posted.job, [&note, name = posted.name] { note(name); });
    worker.Post(Request::Preview, 2, [&] { worker.Deliver(2, [&] { delivered.push_back(2); }); });
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return ran.count("preview 1") == 1;
    }, 5000));
    worker.SetCurrentJob(2);
    jobEnded = true;

    ASSERT_TRUE(PumpUntil([&] { return !delivered.empty(); }, 5000));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(delivered, std::vector<int>{2});
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(ran, (std::set<std::string>{"preview 1", "list", "close 1", "open 2"}));
}

// Results not tied to a job, such as a device listing, always arrive.
TEST(SaneWorker, ResultsOfNoJobAlwaysArrive)
{
    CSaneWorker worker([] { return 0x01000000; });
    EXPECT_EQ(worker.Version(), 0x01000000);
    worker.SetCurrentJob(5);
    bool arrived = false;
    worker.Post(Request::List, 0, [&] {
        EXPECT_TRUE(worker.OnSaneThread());
        worker.Deliver([&] { arrived = true; });
    });
    EXPECT_FALSE(worker.OnSaneThread());
    EXPECT_TRUE(PumpUntil([&] { return arrived; }, 5000));
}
