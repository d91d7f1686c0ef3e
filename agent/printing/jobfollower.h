#pragma once

#include "jobobservation.h"
#include "printfailure.h"

// Judges a job from what the printing system tells, one observation after the other:
// printed only when the system reports it completed; failed at once when it is cancelled,
// aborted or gone; given up (to be cancelled) when it stays held, its queue stopped or its
// printer unreachable for the whole hold period. A job that merely waits its turn on a
// working printer is never given up.
class CJobFollower
{
public:
    enum class Verdict { Wait, Completed, Failed, GiveUp };
    struct Outcome {
        Verdict verdict;
        PrintFailure failure;  // for Failed and GiveUp
    };

    explicit CJobFollower(long long holdMs) : m_nHoldMs(holdMs) {}

    Outcome Judge(const CJobObservation& seen, long long nowMs);

private:
    // Why the job cannot go on now; false when it can.
    static bool Stalled(const CJobObservation& seen, PrintFailure& failure);

    long long m_nHoldMs;
    long long m_nStalledSinceMs = -1;
};
