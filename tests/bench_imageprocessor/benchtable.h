#pragma once

#include <functional>
#include <string>
#include <vector>

// The benchmark's timing and its table, one row per task beside its yardstick.
struct Timing {
    std::vector<double> wallMs;
    double cpuMs = 0;

    // Times one run; "CPU" counts all threads and the children waited for.
    void Add(const std::function<void()>& work);
    double Median();
    double CpuPerRun() const { return cpuMs / static_cast<double>(wallMs.size()); }
};

void PrintHeader();
void PrintRow(const std::string& task, Timing& ours, const std::string& steps, Timing& theirs,
              const std::string& result = std::string());
