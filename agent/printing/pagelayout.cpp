/*
 * Stacks images down a sheet, with m_nUsedHeight as the offset where the next one starts. AddPage
 * scales the image to the sheet's width, asks Fits whether it has room, then begins a new sheet or
 * draws the separator before the image. Sizes come from the painter's window, read once at
 * construction.
 */
#include "pagelayout.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

namespace {

// Space between the separator line and the pages above and below it.
const int kSeparatorGap = 5;

int ScaledToWidth(const QSize& size, int width)
{
    if (size.width() <= 0)
        return 0;
    // A 1000 x 1500 image at width 500 becomes 750 high. The limit is applied while the value is a
    // double, since converting one beyond int's range is undefined.
    const double height = size.height() * (static_cast<double>(width) / size.width());
    return static_cast<int>(std::min(height, static_cast<double>(CPageLayout::kMaxScaledHeight)));
}

} // namespace

CPageLayout::CPageLayout(QPainter& painter, QPagedPaintDevice& device, const QImage& separator)
    : m_painter(painter), m_device(device), m_separator(separator)
{
    const QRect window = painter.window();
    m_nWidth = window.right() - window.left() + 1;
    m_nHeight = window.bottom() - window.top() + 1;
    m_nSeparatorHeight = ScaledToWidth(m_separator.size(), m_nWidth);
}

bool CPageLayout::Fits(int pageHeight, int usedHeight, int imageHeight, int separatorHeight)
{
    // On a sheet of 1000 the sum must stay below 900: 400 used, an image of 450 and a separator of
    // 20 make 880 with the gaps and fit; an image of 470 makes 900 and does not.
    return usedHeight + imageHeight + separatorHeight + 2 * kSeparatorGap < pageHeight - pageHeight / 10;
}

int CPageLayout::ScaledHeight(const QImage& image) const
{
    return ScaledToWidth(image.size(), m_nWidth);
}

void CPageLayout::AddPage(const QImage& image)
{
    const int height = ScaledHeight(image);
    // An empty sheet takes its first image untested, so one taller than the sheet is still drawn
    // instead of asking for a new sheet.
    if (m_nUsedHeight != 0 &&
        !Fits(m_nHeight, m_nUsedHeight, height, m_nSeparatorHeight)) {
        m_device.newPage();
        m_nUsedHeight = 0;
    } else if (m_nCount != 0) {
        DrawSeparator();
    }
    m_painter.drawImage(QRect(0, m_nUsedHeight, m_nWidth, height), image);
    m_nUsedHeight += height;
    ++m_nCount;
}

void CPageLayout::DrawSeparator()
{
    m_painter.drawImage(QRect(0, m_nUsedHeight + kSeparatorGap, m_nWidth, m_nSeparatorHeight), m_separator);
    m_nUsedHeight += m_nSeparatorHeight + 2 * kSeparatorGap;
}
