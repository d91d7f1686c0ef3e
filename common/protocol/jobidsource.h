#pragma once

#include <atomic>
#include <cstdint>

// Job ids of this process: the current time's seconds since 1970 plus the
// milliseconds of the current second, stepped past the last id given so that no
// id repeats (10 s + 500 ms and 11 s + 499 ms would otherwise give the same id).
class CJobIdSource
{
public:
    static int32_t Next();

    // The candidate when it lies beyond the last id given, else one past it.
    static int32_t Take(int32_t candidate);

private:
    static int32_t FromClock();

    static std::atomic<int32_t> m_nLast;
};
