#pragma once

// The resident memory this process has taken at most since the measure began, above what
// it held then: the kernel's high-water mark, reset at the start (VmHWM, VmRSS).
class PeakMemory
{
public:
    PeakMemory();

    double AboveStartMib() const;

private:
    long m_nStartKb;
};
