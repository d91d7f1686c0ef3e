#include "workerthread.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "zemkologger.h"

void RunGuarded(const char* threadName, const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        zmkLog(1, "%s: exception %s", threadName, e.what());
    } catch (...) {
        zmkLog(1, "%s: unknown exception", threadName);
    }
}

bool SleepUnlessStopped(const std::atomic<bool>& stop, std::chrono::milliseconds duration)
{
    constexpr std::chrono::milliseconds kSlice(50);
    while (duration.count() > 0 && !stop) {
        const auto step = std::min(duration, kSlice);
        std::this_thread::sleep_for(step);
        duration -= step;
    }
    return stop;
}
