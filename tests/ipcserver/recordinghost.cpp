#include "recordinghost.h"

#include "childprocess.h"

void RecordingHost::Record(const std::string& text, int connection)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back({text, connection});
}

std::vector<RecordingHost::Call> RecordingHost::Calls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

bool RecordingHost::WaitForCalls(size_t count, int timeoutMs)
{
    return WaitUntil([&] { return Calls().size() >= count; }, timeoutMs);
}

void RecordingHost::DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType)
{
    Record("DoScan " + std::to_string(jobId) + " " + apiKey + " " + std::to_string(messageId) + " " +
               std::to_string(faxType),
           connection);
}

void RecordingHost::SelectScanner(int connection)
{
    Record("SelectScanner", connection);
    if (onSelectScanner)
        onSelectScanner(connection);
}

void RecordingHost::GetSelectedScanner(int connection)
{
    Record("GetSelectedScanner", connection);
    if (onGetSelectedScanner)
        onGetSelectedScanner(connection);
}

void RecordingHost::StopScan(int jobId)
{
    Record("StopScan " + std::to_string(jobId), -1);
}

void RecordingHost::Print(int connection, const char* apiKey, const char* printingRequest)
{
    Record(std::string("Print ") + apiKey + " " + printingRequest, connection);
}

void RecordingHost::SetScanMode(int mode)
{
    Record("SetScanMode " + std::to_string(mode), -1);
}

void RecordingHost::GetScanMode(int connection)
{
    Record("GetScanMode", connection);
}

void RecordingHost::OnScanState(int connection, int state, int info, std::wstring)
{
    Record("OnScanState " + std::to_string(state) + " " + std::to_string(info), connection);
}

void RecordingHost::OnSelectState(int connection, std::wstring)
{
    Record("OnSelectState", connection);
}

void RecordingHost::OnPrintState(int connection, int state, std::wstring)
{
    Record("OnPrintState " + std::to_string(state), connection);
}

void RecordingHost::AddToProcess(CProcessJob job)
{
    Record("AddToProcess " + job.filePath, job.connection);
}
