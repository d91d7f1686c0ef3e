#include "workerthread.h"

#include <exception>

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
