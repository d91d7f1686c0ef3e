#include "recordinghost.h"

#include "childprocess.h"

void RecordingHost::Record(const std::string& text, int connection)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back({text, connection});
}

std::vector<RecordingHost::Call> RecordingHost::Calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

void RecordingHost::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
    m_scanStates.clear();
    m_printStates.clear();
    m_selectStates.clear();
    m_jobs.clear();
}

bool RecordingHost::WaitForCalls(size_t count, int timeoutMs) const
{
    return WaitUntil([&] { return Calls().size() >= count; }, timeoutMs);
}

void RecordingHost::DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType)
{
    Record("DoScan " + std::to_string(jobId) + " " + apiKey + " " + std::to_string(messageId) + " " +
               std::to_string(Wire(faxType)),
           connection);
}

// The command's action runs before the call is recorded: a test that waits for the call
// then sees everything the action did.
void RecordingHost::SelectScanner(int connection)
{
    if (onSelectScanner)
        onSelectScanner(connection);
    Record("SelectScanner", connection);
}

void RecordingHost::GetSelectedScanner(int connection)
{
    if (onGetSelectedScanner)
        onGetSelectedScanner(connection);
    Record("GetSelectedScanner", connection);
}

void RecordingHost::StopScan(int connection, int jobId)
{
    Record("StopScan " + std::to_string(jobId), connection);
}

void RecordingHost::Print(int connection, const char* apiKey, const char* printingRequest)
{
    Record(std::string("Print ") + apiKey + " " + printingRequest, connection);
}

void RecordingHost::SetScanMode(ScanMode mode)
{
    Record("SetScanMode " + std::to_string(Wire(mode)), -1);
}

void RecordingHost::GetScanMode(int connection)
{
    Record("GetScanMode", connection);
}

void RecordingHost::OnScanState(int connection, ::ScanState state, int info, std::wstring description)
{
    Record("OnScanState " + std::to_string(Wire(state)) + " " + std::to_string(info), connection);
    std::lock_guard<std::mutex> guard(m_lock);
    m_scanStates.push_back({connection, Wire(state), info, std::move(description)});
}

void RecordingHost::OnSelectState(int connection, std::wstring description)
{
    Record("OnSelectState", connection);
    std::lock_guard<std::mutex> guard(m_lock);
    m_selectStates.push_back({connection, std::move(description)});
}

void RecordingHost::OnPrintState(int connection, ::PrintState state, std::wstring description)
{
    Record("OnPrintState " + std::to_string(Wire(state)), connection);
    std::lock_guard<std::mutex> guard(m_lock);
    m_printStates.push_back({connection, Wire(state), std::move(description)});
}

void RecordingHost::AddToProcess(CProcessJob job)
{
    Record("AddToProcess " + job.filePath, job.connection);
    std::lock_guard<std::mutex> guard(m_lock);
    m_jobs.push_back(std::move(job));
}

std::vector<RecordingHost::ScanState> RecordingHost::ScanStates() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_scanStates;
}

std::vector<int> RecordingHost::StateCodes() const
{
    std::vector<int> codes;
    for (const ScanState& state : ScanStates())
        codes.push_back(state.state);
    return codes;
}

std::vector<int> RecordingHost::OutcomeStates() const
{
    std::vector<int> codes;
    for (const ScanState& state : ScanStates())
        if (state.state != 4)
            codes.push_back(state.state);
    return codes;
}

std::vector<int> RecordingHost::Progress() const
{
    std::vector<int> percents;
    for (const ScanState& state : ScanStates())
        if (state.state == 4)
            percents.push_back(state.info);
    return percents;
}

std::vector<RecordingHost::PrintState> RecordingHost::PrintStates() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_printStates;
}

std::vector<RecordingHost::SelectState> RecordingHost::SelectStates() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_selectStates;
}

std::vector<CProcessJob> RecordingHost::Jobs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_jobs;
}
