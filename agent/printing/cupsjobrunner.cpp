#include "cupsjobrunner.h"

#include <chrono>
#include <cstdlib>
#include <unistd.h>

#include "cupsqueue.h"
#include "jobfollower.h"
#include "zemkologger.h"

namespace {

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

CCupsJobRunner::Timing CCupsJobRunner::Timing::FromEnvironment()
{
    Timing timing;
    const char* hold = std::getenv("ZEMKO_PRINT_HOLD_MS");
    if (hold && std::atoll(hold) > 0)
        timing.holdMs = std::atoll(hold);
    return timing;
}

CCupsJobRunner::CCupsJobRunner(CPrintRequest request, CWorkFolder folder, std::string document, Timing timing,
                               Report report)
    : m_request(std::move(request)), m_folder(std::move(folder)), m_document(std::move(document)), m_timing(timing),
      m_report(std::move(report)), m_thread(&CCupsJobRunner::Run, this)
{
}

CCupsJobRunner::~CCupsJobRunner()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CCupsJobRunner::Run()
{
    CCupsQueue queue(m_request);
    const int jobId = Submit(queue);
    if (jobId > 0)
        Follow(queue, jobId);
    m_bFinished = true;
}

int CCupsJobRunner::Submit(CCupsQueue& queue)
{
    const int pdf = m_folder.OpenForReading(m_document);
    CCupsQueue::Submission submission;
    if (pdf >= 0) {
        submission = queue.Submit(pdf);
        close(pdf);
    } else {
        submission.failure = PrintFailure::NotRendered;
    }
    // The scheduler keeps its own copy of a job it took.
    m_folder.Remove(m_document);
    if (submission.jobId > 0) {
        zmkLog(LogEvent, "Print job %i queued on %s", submission.jobId, m_request.Destination().c_str());
        return submission.jobId;
    }
    zmkLog(LogFailedStep, "Printing on %s has failed: %s (%s)", m_request.Destination().c_str(),
           PrintFailureCause(submission.failure), submission.message.c_str());
    Fail(submission.failure);
    return 0;
}

void CCupsJobRunner::Follow(CCupsQueue& queue, int jobId)
{
    CJobFollower follower(m_timing.holdMs);
    do {
        const CJobObservation seen = queue.Observe(jobId, NowMs());
        const CJobFollower::Outcome outcome = follower.Judge(seen, NowMs());
        switch (outcome.verdict) {
        case CJobFollower::Verdict::Wait:
            break;
        case CJobFollower::Verdict::Completed:
            zmkLog(LogEvent, "Print job %i on %s completed", jobId, m_request.Destination().c_str());
            m_report(PrintState::Done, std::wstring());
            return;
        case CJobFollower::Verdict::Failed:
            zmkLog(LogFailedStep, "Print job %i on %s has failed: %s (%s)", jobId, m_request.Destination().c_str(),
                   PrintFailureCause(outcome.failure), seen.message.c_str());
            Fail(outcome.failure);
            return;
        case CJobFollower::Verdict::GiveUp:
            GiveUp(queue, jobId, outcome.failure, seen.message);
            return;
        }
    } while (Pause());
}

void CCupsJobRunner::GiveUp(CCupsQueue& queue, int jobId, PrintFailure failure, const std::string& message)
{
    std::string answer;
    const bool cancelled = queue.Cancel(jobId, answer);
    zmkLog(LogFailedStep, "Print job %i on %s: %s for %lld ms (%s); %s (%s)", jobId, m_request.Destination().c_str(),
           PrintFailureCause(failure), m_timing.holdMs, message.c_str(),
           cancelled ? "the job is cancelled" : "cancelling the job has failed", answer.c_str());
    Fail(failure);
}

void CCupsJobRunner::Fail(PrintFailure failure)
{
    m_report(PrintState::PrinterFailed, PrintFailureDescription(failure, m_request.Destination()));
}

bool CCupsJobRunner::Pause()
{
    std::unique_lock<std::mutex> guard(m_lock);
    return !m_wake.wait_for(guard, std::chrono::milliseconds(m_timing.pollMs), [this] { return m_bStop; });
}
