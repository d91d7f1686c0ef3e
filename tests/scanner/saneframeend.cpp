/*
 * Holds back sane_cancel by comparing the process's thread count with the one taken before
 * sane_start, timing both waits from the end of reading.
 */
#include "saneframeend.h"

#include <fstream>
#include <string>
#include <thread>

namespace {

// The number of threads of this process, 0 if unknown.
int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return 0;
}

} // namespace

void CSaneFrameEnd::Starting()
{
    m_threadsBefore = ThreadCount();
    m_lastActivity = std::chrono::steady_clock::now();
}

void CSaneFrameEnd::ReadingEnded()
{
    m_lastActivity = std::chrono::steady_clock::now();
}

void CSaneFrameEnd::Cancel(SANE_Handle device) const
{
    std::this_thread::sleep_until(m_lastActivity + kReaderSettle);
    const auto giveUp = m_lastActivity + kReaderExitWait;
    // The loop starts 100 ms after the last activity and gives up at 1000 ms, so it polls for
    // about 900 ms at most; an unknown count of 0 ends it at once.
    while (ThreadCount() > m_threadsBefore && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sane_cancel(device);
}
