#include "recordinghost.h"

#include <gtest/gtest.h>

std::vector<RecordingHost::PrintState> RecordingHost::PrintStates()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_printStates;
}

void RecordingHost::OnPrintState(int connection, int state, std::wstring description)
{
    EXPECT_TRUE(description.empty());
    std::lock_guard<std::mutex> guard(m_lock);
    m_printStates.emplace_back(connection, state);
}
