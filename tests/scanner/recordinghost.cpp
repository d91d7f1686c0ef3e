/*
 * Appends each reported state, mode and job to its own list and gives tests copies of these lists.
 * Every method holds the same mutex, so reports may come from other threads while a test polls.
 */
#include "recordinghost.h"

void RecordingHost::SetScanMode(int mode)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_scanModes.push_back(mode);
}

void RecordingHost::OnScanState(int connection, int state, int info, std::wstring description)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_scanStates.push_back({connection, state, info, std::move(description)});
}

void RecordingHost::OnSelectState(int connection, std::wstring description)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_selectStates.push_back({connection, std::move(description)});
}

void RecordingHost::AddToProcess(CProcessJob job)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_jobs.push_back(std::move(job));
}

std::vector<RecordedScanState> RecordingHost::ScanStates()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The copy is made before the lock is released, so the caller can walk it while new reports
    // arrive.
    return m_scanStates;
}

std::vector<int> RecordingHost::StateCodes()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Keeps the order of arrival: a sheet reported with state 1 and then 2 gives {1, 2}.
    std::vector<int> codes;
    for (const auto& state : m_scanStates)
        codes.push_back(state.state);
    return codes;
}

std::vector<RecordedSelectState> RecordingHost::SelectStates()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_selectStates;
}

std::vector<int> RecordingHost::ScanModes()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_scanModes;
}

std::vector<CProcessJob> RecordingHost::Jobs()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_jobs;
}
