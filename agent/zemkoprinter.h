#pragma once

#include <QImage>
#include <QObject>
#include <queue>
#include <string>

#include "ihost.h"
#include "pendingprintjobs.h"

class QPrinter;

// Prints rendered page images through the print dialog on the GUI thread, one job
// after the other, and deletes each page file once it is drawn or discarded.
class CZemkoPrinter : public QObject
{
    Q_OBJECT

public:
    // Must be created on the GUI thread: the hand-over signal is delivered there.
    explicit CZemkoPrinter(IHost* host);

    // Hands the pages over and returns at once; state 3 follows when printing is over.
    bool PrintImages(int connection, std::queue<std::string> files);

    // True when a page of imageHeight still fits below usedHeight, with the
    // separator and its gaps, above the bottom tenth of the sheet.
    static bool PossibleToAddFrame(int pageHeight, int usedHeight, int imageHeight, int separatorHeight);

    // The image in a rendered page file; null when the file holds none.
    static QImage LoadPage(const std::string& path);

signals:
    void EmitPrint();

public slots:
    void OnEmitPrint();

private:
    void PrintJobInHand();
    void PaintPages(QPrinter& printer);
    void DiscardPages();

    IHost* m_pHost;
    CPendingPrintJobs m_pending;
    std::queue<std::string> m_imageFiles;
    int m_connection = 0;
    // Set while a job is printed: the dialog's own event loop may deliver the next
    // hand-over, which must wait for the running job instead of opening a dialog.
    bool m_bPrinting = false;
};
