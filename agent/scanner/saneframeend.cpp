#include "saneframeend.h"

#include <thread>

void CSaneFrameEnd::ReaderActive()
{
    m_lastActivity = std::chrono::steady_clock::now();
}

void CSaneFrameEnd::Cancel(SANE_Handle device) const
{
    std::this_thread::sleep_until(m_lastActivity + kReaderSettle);
    sane_cancel(device);
}
