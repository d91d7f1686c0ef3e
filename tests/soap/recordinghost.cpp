/*
 * Collects the scan and print reports in two vectors behind one mutex, so worker threads can
 * report while a test reads. Readers get copies, and the filtered views are built from such a
 * copy.
 */
#include "recordinghost.h"

void RecordingHost::OnScanState(int connection, int state, int info, std::wstring description)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_scanStates.push_back({connection, state, info, std::move(description)});
}

void RecordingHost::OnPrintState(int connection, int state, std::wstring description)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_printStates.push_back({connection, state, std::move(description)});
}

std::vector<RecordingHost::ScanState> RecordingHost::ScanStates() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_scanStates;
}

std::vector<RecordingHost::PrintState> RecordingHost::PrintStates() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_printStates;
}

std::vector<int> RecordingHost::OutcomeStates() const
{
    std::vector<int> states;
    // ScanStates() locks m_lock itself, and the mutex is not recursive, so it must not be held
    // here. Reports (1, 0), (4, 50), (2, 0) as state and info give {1, 2}.
    for (const ScanState& state : ScanStates())
        if (state.state != 4)
            states.push_back(state.state);
    return states;
}

std::vector<int> RecordingHost::Progress() const
{
    std::vector<int> percents;
    for (const ScanState& state : ScanStates())
        if (state.state == 4)
            percents.push_back(state.info);
    return percents;
}
