#include "benchtable.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

double CpuMs()
{
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    return total;
}

} // namespace

void Timing::Add(const std::function<void()>& work)
{
    const double cpu = CpuMs();
    const auto started = std::chrono::steady_clock::now();
    work();
    wallMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    cpuMs += CpuMs() - cpu;
}

double Timing::Median()
{
    std::sort(wallMs.begin(), wallMs.end());
    return wallMs[wallMs.size() / 2];
}

void PrintHeader()
{
    printf("| %-44s | %8s | %8s | %-36s | %8s | %8s | %10s | %-30s |\n", "task", "ours ms", "ours CPU",
           "OpenCV's own steps", "steps ms", "its CPU", "ours/steps", "result: ours, steps");
    printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(10, '-').c_str(),
           std::string(10, '-').c_str(), std::string(38, '-').c_str(), std::string(10, '-').c_str(),
           std::string(10, '-').c_str(), std::string(12, '-').c_str(), std::string(32, '-').c_str());
}

void PrintRow(const std::string& task, Timing& ours, const std::string& steps, Timing& theirs,
              const std::string& result)
{
    const double mine = ours.Median();
    const double other = theirs.Median();
    printf("| %-44s | %8.1f | %8.1f | %-36s | %8.1f | %8.1f | %10.2f | %-30s |\n", task.c_str(), mine,
           ours.CpuPerRun(), steps.c_str(), other, theirs.CpuPerRun(), mine / other, result.c_str());
    fflush(stdout);
}
