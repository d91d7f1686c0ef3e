#include "cupsqueue.h"

#include <cups/cups.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "deviceprobe.h"

namespace {

// The printer is probed at most this often while a job waits, and given this long to answer.
const long long kProbeEveryMs = 2000;
const int kProbeTimeoutMs = 2000;

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDelete>;

// The request's options, over the defaults the user saved for the queue or its instance.
class OptionList
{
public:
    explicit OptionList(const CPrintRequest& request)
    {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, request.queue.c_str(),
                                             request.instance.empty() ? nullptr : request.instance.c_str());
        if (dest) {
            for (int i = 0; i < dest->num_options; ++i)
                m_nCount = cupsAddOption(dest->options[i].name, dest->options[i].value, m_nCount, &m_pOptions);
            cupsFreeDests(1, dest);
        }
        for (const CPrintRequest::Option& option : request.options)
            m_nCount = cupsAddOption(option.first.c_str(), option.second.c_str(), m_nCount, &m_pOptions);
    }
    ~OptionList() { cupsFreeOptions(m_nCount, m_pOptions); }
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;

    int Count() const { return m_nCount; }
    cups_option_t* Options() const { return m_pOptions; }

private:
    int m_nCount = 0;
    cups_option_t* m_pOptions = nullptr;
};

PrintFailure FailureOf(ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return PrintFailure::NotAccepting;
    case IPP_STATUS_ERROR_NOT_FOUND:
        return PrintFailure::NoSuchQueue;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return PrintFailure::SystemUnreachable;
    default:
        return PrintFailure::NotSubmitted;
    }
}

IppMessage NewRequest(ipp_op_t operation, const char* uriName, const std::string& uri,
                      const std::vector<const char*>& attributes)
{
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(attributes.size()), nullptr, attributes.data());
    return IppMessage(request);
}

std::string ResourceUri(const char* format, const std::string& value)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), format,
                     value.c_str());
    return uri;
}

std::string Text(ipp_t* response, const char* name)
{
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    const char* text = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
    return text ? text : "";
}

bool HasReason(ipp_t* response, const char* name, const char* reason)
{
    ipp_attribute_t* reasons = ippFindAttribute(response, name, IPP_TAG_KEYWORD);
    return reasons && ippContainsString(reasons, reason);
}

CJobObservation::Job JobOf(int state)
{
    switch (state) {
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_PROCESSING:
        return CJobObservation::Job::Waiting;
    case IPP_JSTATE_HELD:
    case IPP_JSTATE_STOPPED:
        return CJobObservation::Job::Held;
    case IPP_JSTATE_CANCELED:
        return CJobObservation::Job::Cancelled;
    case IPP_JSTATE_ABORTED:
        return CJobObservation::Job::Aborted;
    case IPP_JSTATE_COMPLETED:
        return CJobObservation::Job::Completed;
    default:
        return CJobObservation::Job::Unanswered;
    }
}

} // namespace

CCupsQueue::Submission CCupsQueue::Submit(int pdf)
{
    Submission submission;
    const OptionList options(m_request);
    submission.jobId =
        cupsCreateJob(CUPS_HTTP_DEFAULT, m_request.queue.c_str(), m_request.title.c_str(), options.Count(),
                      options.Options());
    if (submission.jobId == 0) {
        submission.failure = FailureOf(cupsLastError());
        submission.message = cupsLastErrorString();
        return submission;
    }
    if (!SendDocument(submission.jobId, pdf, submission)) {
        std::string ignored;
        Cancel(submission.jobId, ignored);
        submission.jobId = 0;
    }
    return submission;
}

bool CCupsQueue::SendDocument(int jobId, int pdf, Submission& submission)
{
    const char* queue = m_request.queue.c_str();
    bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, queue, jobId, "document", CUPS_FORMAT_PDF, 1) ==
                HTTP_STATUS_CONTINUE;
    std::vector<char> buffer(64 * 1024);
    for (ssize_t got; sent && (got = read(pdf, buffer.data(), buffer.size())) != 0;)
        sent = got > 0 && cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer.data(), static_cast<size_t>(got)) ==
                              HTTP_STATUS_CONTINUE;
    // The document must be finished even after a failed write, to end the request.
    const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue);
    if (sent && status <= IPP_STATUS_OK_CONFLICTING)
        return true;
    submission.failure = FailureOf(status);
    submission.message = cupsLastErrorString();
    return false;
}

CJobObservation CCupsQueue::Observe(int jobId, long long nowMs)
{
    CJobObservation seen;
    ReadJob(jobId, seen);
    if (seen.job != CJobObservation::Job::Waiting)
        return seen;
    std::string deviceUri;
    ReadQueue(seen, deviceUri);
    if (!seen.queueStopped && seen.job == CJobObservation::Job::Waiting)
        ProbeDevice(deviceUri, nowMs, seen);
    return seen;
}

void CCupsQueue::ReadJob(int jobId, CJobObservation& seen) const
{
    IppMessage request = NewRequest(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri",
                                    ResourceUri("/jobs/%s", std::to_string(jobId)),
                                    {"job-state", "job-printer-state-message"});
    IppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), "/"));
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        seen.job = CJobObservation::Job::Missing;
        return;
    }
    if (!response || status > IPP_STATUS_OK_CONFLICTING) {
        seen.job = CJobObservation::Job::Unanswered;
        seen.message = cupsLastErrorString();
        return;
    }
    seen.job = JobOf(ippGetInteger(ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM), 0));
    seen.message = Text(response.get(), "job-printer-state-message");
}

void CCupsQueue::ReadQueue(CJobObservation& seen, std::string& deviceUri) const
{
    IppMessage request =
        NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", ResourceUri("/printers/%s", m_request.queue),
                   {"printer-state", "printer-state-reasons", "printer-state-message", "device-uri"});
    IppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), "/"));
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        seen.job = CJobObservation::Job::Unanswered;
        seen.message = cupsLastErrorString();
        return;
    }
    ipp_t* queue = response.get();
    const int state = ippGetInteger(ippFindAttribute(queue, "printer-state", IPP_TAG_ENUM), 0);
    seen.queueStopped = state == IPP_PSTATE_STOPPED || HasReason(queue, "printer-state-reasons", "paused") ||
                        HasReason(queue, "printer-state-reasons", "offline-report") ||
                        HasReason(queue, "printer-state-reasons", "shutdown");
    if (seen.message.empty())
        seen.message = Text(queue, "printer-state-message");
    deviceUri = Text(queue, "device-uri");
}

void CCupsQueue::ProbeDevice(const std::string& deviceUri, long long nowMs, CJobObservation& seen)
{
    if (m_nLastProbeMs < 0 || nowMs - m_nLastProbeMs >= kProbeEveryMs) {
        m_bDeviceAnswered = DeviceAnswers(deviceUri, kProbeTimeoutMs);
        m_nLastProbeMs = nowMs;
    }
    seen.deviceUnreachable = !m_bDeviceAnswered;
}

bool CCupsQueue::Cancel(int jobId, std::string& message)
{
    const ipp_status_t status = cupsCancelJob2(CUPS_HTTP_DEFAULT, m_request.queue.c_str(), jobId, 0);
    message = cupsLastErrorString();
    return status <= IPP_STATUS_OK_CONFLICTING;
}
