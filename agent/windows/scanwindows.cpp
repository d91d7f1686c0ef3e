#include "scanwindows.h"

#include "scanwindow.h"
#include "selectscannerwindow.h"
#include "waitingdialog.h"

CScanWindows::CScanWindows()
    : m_pWaitingDialog(new CWaitingDialog(nullptr)),
      m_pChoiceWindow(new SelectScannerWindow(nullptr)),
      m_pScanWindow(new ScanWindow(nullptr))
{
}

CScanWindows::~CScanWindows()
{
    delete m_pScanWindow;
    delete m_pChoiceWindow;
    delete m_pWaitingDialog;
}

void CScanWindows::ShowWaiting()
{
    m_pWaitingDialog->Wait();
}

void CScanWindows::HideWaiting()
{
    m_pWaitingDialog->hide();
}

void CScanWindows::ShowChoice(const std::vector<ScanDevice>& devices)
{
    m_pChoiceWindow->SetScanners(devices);
    m_pChoiceWindow->ShowActivateWindow();
}

void CScanWindows::ShowNoScanner(const QStringList& reasons)
{
    m_pChoiceWindow->SetScanners({});
    m_pChoiceWindow->SetReasons(reasons);
    m_pChoiceWindow->ShowActivateWindow();
}

void CScanWindows::UpdateChoice(const std::vector<ScanDevice>& devices)
{
    if (m_pChoiceWindow->isVisible())
        m_pChoiceWindow->SetScanners(devices);
}

void CScanWindows::ShowScanWindow(const std::vector<std::string>& sources, const std::string& source)
{
    m_pScanWindow->ResetAndShow();
    m_pScanWindow->SetSources(sources, source);
}

void CScanWindows::HideScanWindow()
{
    m_pScanWindow->hide();
}

void CScanWindows::ShowPreview(const QByteArray& png, bool fed)
{
    m_pScanWindow->SetPreviewImage(png);
    if (fed)
        m_pScanWindow->ShowSheetFed();
    m_pScanWindow->EnableControlls();
}

void CScanWindows::ShowStatus(const QString& text)
{
    m_pScanWindow->SetStatusText(text);
}

void CScanWindows::ShowStackPage(int page, int blanks)
{
    m_pScanWindow->ShowStackPage(page, blanks);
}

void CScanWindows::EndStack(bool hide)
{
    if (hide)
        m_pScanWindow->hide();
    m_pScanWindow->EndStack();
}
