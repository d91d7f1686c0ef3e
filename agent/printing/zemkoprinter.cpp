#include "zemkoprinter.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <unistd.h>
#include <utility>

#include "cupsjobrunner.h"
#include "pagelayout.h"
#include "printpageimage.h"
#include "printrequest.h"
#include "wirecodes.h"
#include "zemkologger.h"

CZemkoPrinter::CZemkoPrinter(IHost* host, CWorkFolder pageFolder) : m_pHost(host), m_pageFolder(std::move(pageFolder))
{
    connect(this, &CZemkoPrinter::EmitPrint, this, &CZemkoPrinter::OnEmitPrint);
}

CZemkoPrinter::~CZemkoPrinter() = default;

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
    if (dialog.exec() != QDialog::Accepted) {
        DiscardPages();
        Report(m_connection, PrintState::Done, std::wstring());
    } else if (printer.outputFormat() == QPrinter::PdfFormat) {
        PaintPages(printer);
        Report(m_connection, PrintState::Done, std::wstring());
    } else {
        PrintThroughQueue(printer);
    }
}

// A queue of the printing system gets the sheets as one PDF on the paper chosen in the
// dialog, submitted and followed by a runner of its own, so the outcome reported is
// the system's.
void CZemkoPrinter::PrintThroughQueue(const QPrinter& printer)
{
    std::string document;
    if (!RenderForQueue(printer, document)) {
        zmkLog(LogFailedStep, "PrintThroughQueue: the sheets for %s could not be written",
               printer.printerName().toUtf8().constData());
        DiscardPages();
        Report(m_connection, PrintState::PrinterFailed, PrintFailureDescription(PrintFailure::NotRendered, ""));
        return;
    }
    m_runners.remove_if([](const std::unique_ptr<CCupsJobRunner>& runner) { return runner->Finished(); });
    const int connection = m_connection;
    m_runners.push_back(std::make_unique<CCupsJobRunner>(
        CPrintRequest::FromDialog(printer), m_pageFolder, document, CCupsJobRunner::Timing::FromEnvironment(),
        [this, connection](PrintState state, const std::wstring& description) {
            Report(connection, state, description);
        }));
}

bool CZemkoPrinter::RenderForQueue(const QPrinter& printer, std::string& document)
{
    const int fd = m_pageFolder.CreateFile(".pdf", document);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        m_pageFolder.Remove(document);
        return false;
    }
    bool painted = false;
    {
        QPdfWriter writer(&file);
        writer.setResolution(printer.resolution());
        // The whole sheet, as on a PDF: the printer's own margins do not shrink the pages.
        const QPageLayout& chosen = printer.pageLayout();
        writer.setPageLayout(QPageLayout(chosen.pageSize(), chosen.orientation(), QMarginsF(0, 0, 0, 0)));
        painted = PaintPages(writer);
    }
    file.close();
    if (painted && file.error() == QFileDevice::NoError)
        return true;
    m_pageFolder.Remove(document);
    return false;
}

bool CZemkoPrinter::PaintPages(QPagedPaintDevice& device)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        zmkLog(LogError, "PaintPages: the printer cannot be opened for painting");
        DiscardPages();
        return false;
    }
    CPageLayout layout(painter, device, QImage(":/res/separator.png"));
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
    return painter.end();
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

void CZemkoPrinter::Report(int connection, PrintState state, const std::wstring& description)
{
    m_pHost->OnPrintState(connection, state, description);
}
