#pragma once

#include <QImage>

class QPainter;
class QPagedPaintDevice;

// Lays page images out one below the other at full sheet width, with the
// separator picture between two pages of a sheet, and starts a new sheet when
// the next page would reach the bottom tenth of the current one.
class CPageLayout
{
public:
    // The painter must be active on the device.
    CPageLayout(QPainter& painter, QPagedPaintDevice& device, const QImage& separator);

    // True when a page of imageHeight still fits below usedHeight, with the
    // separator and its gaps, above the bottom tenth of the sheet.
    static bool Fits(int pageHeight, int usedHeight, int imageHeight, int separatorHeight);

    // Height the image takes at full sheet width, truncated like the other sizes and cut
    // to kMaxScaledHeight, so that the heights on one sheet add up without overflow.
    int ScaledHeight(const QImage& image) const;

    // Far taller than any sheet.
    static constexpr int kMaxScaledHeight = 1 << 24;

    void AddPage(const QImage& image);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int SeparatorHeight() const { return m_nSeparatorHeight; }

private:
    void DrawSeparator();

    QPainter& m_painter;
    QPagedPaintDevice& m_device;
    QImage m_separator;
    int m_nWidth;
    int m_nHeight;
    int m_nSeparatorHeight;
    int m_nUsedHeight = 0;
    int m_nCount = 0;
};
