#pragma once

#include <QMainWindow>
#include <memory>

#include "ihost.h"

class Ui_ZemkoDebug;

// A developer's window for exercising single parts of the agent without a browser
// or the job engine. The parts it drives report to it, and it drops their reports.
class ZemkoDebug : public QMainWindow, public IHost
{
    Q_OBJECT

public:
    explicit ZemkoDebug(QWidget* parent);
    ~ZemkoDebug() override;

    void OnScanState(int connection, ScanState state, int info, std::wstring description) override;
    void OnSelectState(int connection, std::wstring description) override;
    void OnPrintState(int connection, PrintState state, std::wstring description) override;
    void AddToProcess(CProcessJob job) override;

public slots:
    void testScan();
    void SelectScanner();
    void TestSoap();
    void TestPrint();

private:
    std::unique_ptr<Ui_ZemkoDebug> m_pUi;
};
