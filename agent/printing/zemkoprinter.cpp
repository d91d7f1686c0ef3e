#include "zemkoprinter.h"

#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <utility>

#include "pagelayout.h"
#include "wirecodes.h"
#include "printpageimage.h"
#include "zemkologger.h"

CZemkoPrinter::CZemkoPrinter(IHost* host, CWorkFolder pageFolder) : m_pHost(host), m_pageFolder(std::move(pageFolder))
{
    connect(this, &CZemkoPrinter::EmitPrint, this, &CZemkoPrinter::OnEmitPrint);
}

bool CZemkoPrinter::PrintImages(int connection, std::queue<std::string> files)
{
    zmkLog(LogTrace, "PrintImages");
    m_pending.Add(connection, std::move(files));
    emit EmitPrint();
    return true;
}

bool CZemkoPrinter::PossibleToAddFrame(int pageHeight, int usedHeight, int imageHeight, int separatorHeight)
{
    return CPageLayout::Fits(pageHeight, usedHeight, imageHeight, separatorHeight);
}

void CZemkoPrinter::OnEmitPrint()
{
    zmkLog(LogTrace, "OnEmitPrint");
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
    m_pHost->OnPrintState(m_connection, Wire(PrintState::Done), std::wstring());
}

void CZemkoPrinter::PaintPages(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        zmkLog(LogError, "PaintPages: the printer cannot be opened for painting");
        DiscardPages();
        return;
    }
    CPageLayout layout(painter, printer, QImage(":/res/separator.png"));
    for (; !m_imageFiles.empty(); m_imageFiles.pop()) {
        const std::string& path = m_imageFiles.front();
        std::string refusal;
        const QImage image = CPrintPageImage::Load(m_pageFolder, path, &refusal);
        if (image.isNull())
            zmkLog(LogFailedStep, "PaintPages: %s %s, skipped", path.c_str(), refusal.c_str());
        else
            layout.AddPage(image);
        DeletePageFile(path);
    }
    painter.end();
}

void CZemkoPrinter::DiscardPages()
{
    for (; !m_imageFiles.empty(); m_imageFiles.pop())
        DeletePageFile(m_imageFiles.front());
}

void CZemkoPrinter::DeletePageFile(const std::string& path) const
{
    if (!m_pageFolder.Remove(path))
        zmkLog(LogError, "Deleting %s has failed", path.c_str());
}
