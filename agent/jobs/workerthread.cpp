#include "workerthread.h"

#include <exception>

#include "zemkologger.h"

void RunGuarded(const char* threadName, const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        zmkLog(LogError, "%s: exception %s", threadName, e.what());
    } catch (...) {
        zmkLog(LogError, "%s: unknown exception", threadName);
    }
}
