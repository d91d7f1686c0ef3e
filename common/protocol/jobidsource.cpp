#include "jobidsource.h"

#include <sys/time.h>

std::atomic<int32_t> CJobIdSource::m_nLast{0};

int32_t CJobIdSource::Next()
{
    return Take(FromClock());
}

int32_t CJobIdSource::Take(int32_t candidate)
{
    int32_t last = m_nLast.load();
    int32_t id;
    do {
        id = candidate > last ? candidate : last + 1;
    } while (!m_nLast.compare_exchange_weak(last, id));
    return id;
}

int32_t CJobIdSource::FromClock()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int32_t>(static_cast<uint32_t>(now.tv_sec) + static_cast<uint32_t>(now.tv_usec / 1000));
}
