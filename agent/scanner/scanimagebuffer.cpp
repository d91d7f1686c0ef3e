/*
 * Packs the rows of an image of unknown height into one block of memory that grows as they arrive.
 * AddLines makes room through Reserve and drops the source's row padding; Image wraps the same
 * block in a cv::Mat without copying, so the buffer must outlive it.
 */
#include "scanimagebuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

CScanImageBuffer::CScanImageBuffer(int width, int channels)
    : m_nWidth(width), m_nChannels(channels), m_nRowBytes(size_t(width) * size_t(channels))
{
}

CScanImageBuffer::~CScanImageBuffer()
{
    std::free(m_pData);
}

void CScanImageBuffer::AddLines(const unsigned char* data, int count, size_t stride)
{
    if (count <= 0 || m_nRowBytes == 0)
        return;
    if (count > std::numeric_limits<int>::max() - m_nRows)
        throw std::bad_alloc();
    if (m_nRows + count > m_nCapacity) {
        // Half as much again, in 64 bits so the product cannot overflow: a full buffer of 100 rows
        // that gets 1 more grows to 150, one that gets 100 more to 200.
        const long long grown = std::min<long long>(m_nCapacity * 3LL / 2, std::numeric_limits<int>::max());
        Reserve(std::max(m_nRows + count, int(grown)));
    }
    unsigned char* target = m_pData + size_t(m_nRows) * m_nRowBytes;
    for (int row = 0; row < count; ++row)
        std::memcpy(target + size_t(row) * m_nRowBytes, data + size_t(row) * stride, m_nRowBytes);
    m_nRows += count;
}

cv::Mat CScanImageBuffer::Image() const
{
    if (m_nRows == 0)
        return cv::Mat();
    return cv::Mat(m_nRows, m_nWidth, CV_MAKETYPE(CV_8U, m_nChannels), m_pData, m_nRowBytes);
}

void CScanImageBuffer::Reserve(int rows)
{
    if (rows <= m_nCapacity)
        return;
    if (size_t(rows) > std::numeric_limits<size_t>::max() / m_nRowBytes)
        throw std::bad_alloc();
    // realloc may move large blocks by remapping pages instead of copying them.
    auto* grown = static_cast<unsigned char*>(std::realloc(m_pData, size_t(rows) * m_nRowBytes));
    // A failed realloc leaves the old block valid, so m_pData changes only after this check and
    // the rows so far survive.
    if (!grown)
        throw std::bad_alloc();
    m_pData = grown;
    m_nCapacity = rows;
}
