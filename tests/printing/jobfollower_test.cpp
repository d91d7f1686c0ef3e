#include <gtest/gtest.h>
#include <vector>

#include "jobfollower.h"

namespace {

using Job = CJobObservation::Job;
using Verdict = CJobFollower::Verdict;

CJobObservation Seen(Job job, bool stopped = false, bool unreachable = false)
{
    CJobObservation seen;
    seen.job = job;
    seen.queueStopped = stopped;
    seen.deviceUnreachable = unreachable;
    return seen;
}

struct Step {
    long long atMs;
    CJobObservation seen;
    Verdict verdict;
};

struct FollowCase {
    const char* name;
    std::vector<Step> steps;
    PrintFailure failure;  // of the last step, when it fails or gives up
};

} // namespace

// A job counts as printed only when the system says completed; it fails at once when it
// is cancelled, aborted or gone, and is given up only after a whole hold period without
// a break in which it could not go on.
TEST(JobFollower, JudgesTheJobFromWhatTheSystemTells)
{
    const long long hold = 1000;
    const FollowCase cases[] = {
        {"waiting, then completed",
         {{0, Seen(Job::Waiting), Verdict::Wait}, {5000, Seen(Job::Waiting), Verdict::Wait},
          {6000, Seen(Job::Completed), Verdict::Completed}},
         PrintFailure::NotRendered},
        {"cancelled outside", {{0, Seen(Job::Waiting), Verdict::Wait}, {100, Seen(Job::Cancelled), Verdict::Failed}},
         PrintFailure::CancelledOutside},
        {"aborted", {{0, Seen(Job::Aborted), Verdict::Failed}}, PrintFailure::Aborted},
        {"gone from the system", {{0, Seen(Job::Missing), Verdict::Failed}}, PrintFailure::Missing},
        {"stopped queue for the hold period",
         {{0, Seen(Job::Waiting, true), Verdict::Wait}, {999, Seen(Job::Waiting, true), Verdict::Wait},
          {1000, Seen(Job::Waiting, true), Verdict::GiveUp}},
         PrintFailure::QueueStopped},
        {"held job", {{0, Seen(Job::Held), Verdict::Wait}, {1200, Seen(Job::Held), Verdict::GiveUp}},
         PrintFailure::QueueStopped},
        {"unreachable printer",
         {{0, Seen(Job::Waiting, false, true), Verdict::Wait},
          {1500, Seen(Job::Waiting, false, true), Verdict::GiveUp}},
         PrintFailure::PrinterUnreachable},
        {"scheduler silent",
         {{0, Seen(Job::Unanswered), Verdict::Wait}, {1000, Seen(Job::Unanswered), Verdict::GiveUp}},
         PrintFailure::SystemUnreachable},
        {"a queue that works again starts the hold period anew",
         {{0, Seen(Job::Waiting, true), Verdict::Wait}, {900, Seen(Job::Waiting), Verdict::Wait},
          {1000, Seen(Job::Waiting, true), Verdict::Wait}, {1900, Seen(Job::Waiting, true), Verdict::Wait},
          {2000, Seen(Job::Waiting, true), Verdict::GiveUp}},
         PrintFailure::QueueStopped},
        {"a stopped queue that comes back lets the job complete",
         {{0, Seen(Job::Waiting, true), Verdict::Wait}, {900, Seen(Job::Waiting), Verdict::Wait},
          {3000, Seen(Job::Completed), Verdict::Completed}},
         PrintFailure::NotRendered},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CJobFollower follower(hold);
        CJobFollower::Outcome outcome{Verdict::Wait, PrintFailure::NotRendered};
        for (const Step& step : c.steps) {
            outcome = follower.Judge(step.seen, step.atMs);
            EXPECT_EQ(outcome.verdict, step.verdict) << "at " << step.atMs;
        }
        if (outcome.verdict == Verdict::Failed || outcome.verdict == Verdict::GiveUp) {
            EXPECT_EQ(outcome.failure, c.failure);
        }
    }
}
