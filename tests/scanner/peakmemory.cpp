#include "peakmemory.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key(field);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

} // namespace

PeakMemory::PeakMemory() : m_nStartKb(StatusKilobytes("VmRSS:"))
{
    // Starts the high-water mark again from the memory resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMemory::AboveStartMib() const
{
    return (StatusKilobytes("VmHWM:") - m_nStartKb) / 1024.0;
}
