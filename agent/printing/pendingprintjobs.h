#pragma once

#include <deque>
#include <mutex>
#include <queue>
#include <string>

// Print jobs handed over by the print thread and not yet taken by the GUI thread.
// Each keeps its own connection and page list, so a later hand-over never touches
// a job that is being printed.
class CPendingPrintJobs
{
public:
    void Add(int connection, std::queue<std::string> files);

    // Moves the oldest job into the arguments; false when none is waiting.
    bool Take(int& connection, std::queue<std::string>& files);

private:
    struct Job {
        int connection;
        std::queue<std::string> files;
    };

    std::mutex m_lock;
    std::deque<Job> m_jobs;
};
