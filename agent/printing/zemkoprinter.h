#pragma once

// agent/printing: printing of rendered pages through the system print dialog, the
// pending print jobs and the page layout.

#include <QObject>
#include <list>
#include <memory>
#include <queue>
#include <string>

#include "ihost.h"
#include "pendingprintjobs.h"
#include "wirecodes.h"
#include "workfolder.h"

class CCupsJobRunner;
class QPagedPaintDevice;
class QPrinter;

// Prints rendered page images through the print dialog on the GUI thread, one job
// after the other, and deletes each page file once it is drawn or discarded. A job for a
// queue of the printing system is then followed off the event loop until the system
// tells how it ended; printing to a file ends when the file is written.
class CZemkoPrinter : public QObject
{
    Q_OBJECT

public:
    // Must be created on the GUI thread: the hand-over signal is delivered there.
    // Pages are read from and deleted in `pageFolder`.
    CZemkoPrinter(IHost* host, CWorkFolder pageFolder);
    // Stops following the jobs still with the printing system (they stay queued there).
    ~CZemkoPrinter() override;

    // Hands the pages over and returns at once; state 3 follows when printing is over
    // (for a queue: when the printing system reports the job completed), PrinterFailed
    // with a description when the system refused, lost or held it.
    bool PrintImages(int connection, std::queue<std::string> files);

    // True when a page of imageHeight still fits below usedHeight, with the
    // separator and its gaps, above the bottom tenth of the sheet.
    static bool PossibleToAddFrame(int pageHeight, int usedHeight, int imageHeight, int separatorHeight);

signals:
    void EmitPrint();

public slots:
    void OnEmitPrint();

private:
    void PrintJobInHand();
    void PrintThroughQueue(const QPrinter& printer);
    // The job's sheets as a PDF in the page folder, on the printer's paper.
    bool RenderForQueue(const QPrinter& printer, std::string& document);
    bool PaintPages(QPagedPaintDevice& device);
    void DiscardPages();
    void DeletePageFile(const std::string& path) const;
    void Report(int connection, PrintState state, const std::wstring& description);

    IHost* m_pHost;
    const CWorkFolder m_pageFolder;
    CPendingPrintJobs m_pending;
    std::queue<std::string> m_imageFiles;
    int m_connection = 0;
    // Set while a job is printed: the dialog's own event loop may deliver the next
    // hand-over, which must wait for the running job instead of opening a dialog.
    bool m_bPrinting = false;
    // Jobs being followed with the printing system; the finished ones are dropped when
    // the next starts.
    std::list<std::unique_ptr<CCupsJobRunner>> m_runners;
};
