#include "jobfollower.h"

CJobFollower::Outcome CJobFollower::Judge(const CJobObservation& seen, long long nowMs)
{
    switch (seen.job) {
    case CJobObservation::Job::Completed:
        return {Verdict::Completed, PrintFailure::NotRendered};
    case CJobObservation::Job::Cancelled:
        return {Verdict::Failed, PrintFailure::CancelledOutside};
    case CJobObservation::Job::Aborted:
        return {Verdict::Failed, PrintFailure::Aborted};
    case CJobObservation::Job::Missing:
        return {Verdict::Failed, PrintFailure::Missing};
    default:
        break;
    }
    PrintFailure failure = PrintFailure::QueueStopped;
    if (!Stalled(seen, failure)) {
        m_nStalledSinceMs = -1;
        return {Verdict::Wait, failure};
    }
    if (m_nStalledSinceMs < 0)
        m_nStalledSinceMs = nowMs;
    if (nowMs - m_nStalledSinceMs >= m_nHoldMs)
        return {Verdict::GiveUp, failure};
    return {Verdict::Wait, failure};
}

bool CJobFollower::Stalled(const CJobObservation& seen, PrintFailure& failure)
{
    if (seen.job == CJobObservation::Job::Unanswered) {
        failure = PrintFailure::SystemUnreachable;
        return true;
    }
    if (seen.job == CJobObservation::Job::Held || seen.queueStopped) {
        failure = PrintFailure::QueueStopped;
        return true;
    }
    if (seen.deviceUnreachable) {
        failure = PrintFailure::PrinterUnreachable;
        return true;
    }
    return false;
}
