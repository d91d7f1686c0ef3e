#pragma once

#include <cstddef>
#include <opencv2/core.hpp>

// An 8-bit page image that grows row by row while a frame of unknown height
// arrives. Capacity grows geometrically, so each row is copied a bounded number
// of times and the peak stays below 2.5 times the final pixel bytes.
class CScanImageBuffer
{
public:
    CScanImageBuffer(int width, int channels);
    ~CScanImageBuffer();
    CScanImageBuffer(const CScanImageBuffer&) = delete;
    CScanImageBuffer& operator=(const CScanImageBuffer&) = delete;

    // Appends `count` rows; each source row starts `stride` bytes after the one before.
    void AddLines(const unsigned char* data, int count, size_t stride);

    // Room for `rows` rows at once, for a frame whose height is known: the page is then
    // never copied and takes no more than its own size.
    void Reserve(int rows);
    int Rows() const { return m_nRows; }
    // A header over the rows received so far; valid until the next AddLines.
    cv::Mat Image() const;

private:
    int m_nWidth;
    int m_nChannels;
    size_t m_nRowBytes;
    int m_nRows = 0;
    int m_nCapacity = 0;
    unsigned char* m_pData = nullptr;
};
