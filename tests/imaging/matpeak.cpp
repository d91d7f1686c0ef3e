#include "matpeak.h"

#include <algorithm>

MatPeak::MatPeak() : m_previous(cv::Mat::getDefaultAllocator())
{
    cv::Mat::setDefaultAllocator(this);
}

MatPeak::~MatPeak()
{
    cv::Mat::setDefaultAllocator(m_previous);
}

cv::UMatData* MatPeak::allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                                cv::AccessFlag flags, cv::UMatUsageFlags usage) const
{
    cv::UMatData* u = cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
    // Released through this allocator, so that the count sees it go.
    u->currAllocator = this;
    if (!data) {
        m_alive += u->size;
        m_peak = std::max(m_peak, m_alive);
    }
    return u;
}

bool MatPeak::allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const
{
    return cv::Mat::getStdAllocator()->allocate(data, flags, usage);
}

void MatPeak::deallocate(cv::UMatData* data) const
{
    if (!data)
        return;
    if (!(data->flags & cv::UMatData::USER_ALLOCATED))
        m_alive -= data->size;
    data->currAllocator = cv::Mat::getStdAllocator();
    cv::Mat::getStdAllocator()->deallocate(data);
}
