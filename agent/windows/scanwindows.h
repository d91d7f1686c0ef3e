#pragma once

#include <QObject>

#include "iscanwindows.h"

class CWaitingDialog;
class ScanWindow;
class SelectScannerWindow;

// The scan dialogue's three windows (the wait, the choice, the scan window) behind the one
// interface the scan flow shows them through. What the user does in them leaves as the
// windows' own signals.
class CScanWindows : public QObject, public IScanWindows
{
    Q_OBJECT

public:
    CScanWindows();
    ~CScanWindows() override;

    void ShowWaiting() override;
    void HideWaiting() override;
    void ShowChoice(const std::vector<ScanDevice>& devices) override;
    void ShowNoScanner(const QStringList& reasons) override;
    void UpdateChoice(const std::vector<ScanDevice>& devices) override;
    void ShowScanWindow(const std::vector<std::string>& sources, const std::string& source) override;
    void HideScanWindow() override;
    void ShowPreview(const QByteArray& png, bool fed) override;
    void ShowStatus(const QString& text) override;
    void ShowStackPage(int page, int blanks) override;
    void EndStack(bool hide) override;

    ScanWindow& Scan() { return *m_pScanWindow; }
    SelectScannerWindow& Choice() { return *m_pChoiceWindow; }

private:
    CWaitingDialog* m_pWaitingDialog;
    SelectScannerWindow* m_pChoiceWindow;
    ScanWindow* m_pScanWindow;
};
