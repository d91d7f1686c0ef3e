#pragma once

#include <QMainWindow>
#include <memory>

#include "ihost.h"

class Ui_ZemkoDebug;

// A developer's window for exercising single parts of the agent without a browser
// or the job engine. As a host it swallows every call and notification.
class ZemkoDebug : public QMainWindow, public IHost
{
    Q_OBJECT

public:
    explicit ZemkoDebug(QWidget* parent);
    ~ZemkoDebug() override;

    void DoScan(int connection, int jobId, const char* apiKey, int messageId, FaxType faxType) override;
    void SelectScanner(int connection) override;
    void GetSelectedScanner(int connection) override;
    void StopScan(int connection, int jobId) override;
    void Print(int connection, const char* apiKey, const char* printingRequest) override;
    void SetScanMode(int mode) override;
    void GetScanMode(int connection) override;
    void OnScanState(int connection, int state, int info, std::wstring description) override;
    void OnSelectState(int connection, std::wstring description) override;
    void OnPrintState(int connection, int state, std::wstring description) override;
    void AddToProcess(CProcessJob job) override;

public slots:
    void testScan();
    void SelectScanner();
    void TestSoap();
    void TestPrint();

private:
    std::unique_ptr<Ui_ZemkoDebug> m_pUi;
};
