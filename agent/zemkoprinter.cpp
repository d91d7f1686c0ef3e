#include "zemkoprinter.h"

#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <cerrno>
#include <unistd.h>
#include <utility>

#include "pagelayout.h"
#include "zemkologger.h"

namespace {

void DeletePageFile(const std::string& path)
{
    if (unlink(path.c_str()) != 0)
        zmkLog(1, "unlink %s has failed, errno=%d", path.c_str(), errno);
}

} // namespace

CZemkoPrinter::CZemkoPrinter(IHost* host) : m_pHost(host)
{
    connect(this, &CZemkoPrinter::EmitPrint, this, &CZemkoPrinter::OnEmitPrint);
}

bool CZemkoPrinter::PrintImages(int connection, std::queue<std::string> files)
{
    zmkLog(4, "PrintImages");
    m_pending.Add(connection, std::move(files));
    emit EmitPrint();
    return true;
}

bool CZemkoPrinter::PossibleToAddFrame(int pageHeight, int usedHeight, int imageHeight, int separatorHeight)
{
    return usedHeight + imageHeight + separatorHeight + 10 < pageHeight - pageHeight / 10;
}

void CZemkoPrinter::OnEmitPrint()
{
    zmkLog(4, "OnEmitPrint");
    if (m_bPrinting)
        return;
    m_bPrinting = true;
    while (m_pending.Take(m_connection, m_imageFiles))
        PrintJobInHand();
    m_bPrinting = false;
}

void CZemkoPrinter::PrintJobInHand()
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPrintDialog dialog(&printer);
    if (dialog.exec() == QDialog::Accepted)
        PaintPages(printer);
    else
        DiscardPages();
    m_pHost->OnPrintState(m_connection, 3, std::wstring());
}

void CZemkoPrinter::PaintPages(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        zmkLog(1, "PaintPages: the printer cannot be opened for painting");
        DiscardPages();
        return;
    }
    CPageLayout layout(painter, printer, QImage(":/res/separator.png"));
    for (; !m_imageFiles.empty(); m_imageFiles.pop()) {
        const std::string& path = m_imageFiles.front();
        const QImage image = LoadPage(path);
        if (image.isNull())
            zmkLog(2, "PaintPages: %s is not an image, skipped", path.c_str());
        else
            layout.AddPage(image);
        DeletePageFile(path);
    }
    painter.end();
}

QImage CZemkoPrinter::LoadPage(const std::string& path)
{
    return QImage(QString::fromLocal8Bit(path.c_str()));
}

void CZemkoPrinter::DiscardPages()
{
    for (; !m_imageFiles.empty(); m_imageFiles.pop())
        DeletePageFile(m_imageFiles.front());
}
