#pragma once

#include <cstddef>
#include <opencv2/core.hpp>

// Counts the bytes of OpenCV images alive while it is installed as OpenCV's default
// allocator, and the most alive at once: the peak memory of a piece of image work,
// exact and free of the noise of the process's other allocations.
class MatPeak : public cv::MatAllocator
{
public:
    MatPeak();
    ~MatPeak() override;
    MatPeak(const MatPeak&) = delete;
    MatPeak& operator=(const MatPeak&) = delete;

    size_t PeakBytes() const { return m_peak; }

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
    void deallocate(cv::UMatData* data) const override;

private:
    cv::MatAllocator* m_previous;
    mutable size_t m_alive = 0;
    mutable size_t m_peak = 0;
};
