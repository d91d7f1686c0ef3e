#include "zemkodebug.h"

#include <QAction>

#include "postjob.h"
#include "ui_zemkodebug.h"
#include "zemkologger.h"
#include "zemkosettings.h"
#include "zemkosoap.h"

ZemkoDebug::ZemkoDebug(QWidget* parent) : QMainWindow(parent), m_pUi(new Ui_ZemkoDebug)
{
    m_pUi->setupUi(this);
    setWindowOpacity(0);
    setEnabled(false);
    connect(m_pUi->actionScan, &QAction::triggered, this, &ZemkoDebug::testScan);
    connect(m_pUi->actionSelectScanner, &QAction::triggered, this, qOverload<>(&ZemkoDebug::SelectScanner));
    connect(m_pUi->actionTestSoap, &QAction::triggered, this, &ZemkoDebug::TestSoap);
    connect(m_pUi->actionTestPrint, &QAction::triggered, this, &ZemkoDebug::TestPrint);
}

ZemkoDebug::~ZemkoDebug() = default;

void ZemkoDebug::testScan()
{
    zmkLog(2, "test");
}

void ZemkoDebug::SelectScanner() {}

void ZemkoDebug::TestPrint() {}

void ZemkoDebug::TestSoap()
{
    // The test upload's key, page and message come from the developer's settings,
    // never from the source.
    const std::string apiKey = ReadSetting(Setting::DebugApiKey).toString().toStdString();
    const std::string image = ReadSetting(Setting::DebugImage).toString().toLocal8Bit().toStdString();
    if (apiKey.empty() || image.empty()) {
        zmkLog(2, "TestSoap: set %s and %s in the agent's settings first", InfoOf(Setting::DebugApiKey).key,
               InfoOf(Setting::DebugImage).key);
        return;
    }
    CPostJob job;
    job.jobId = 1;
    job.connection = 1;
    job.apiKey = apiKey;
    job.messageId = ReadSetting(Setting::DebugMessageId).toInt();
    job.faxType = FaxTypeGray;
    job.filePath = image;
    // An upload only: no print pages are written.
    CZemkoSoap soap(this, CWorkFolder());
    soap.SendFileViaSop(job);
}

void ZemkoDebug::DoScan(int, int, const char*, int, FaxType) {}
void ZemkoDebug::SelectScanner(int) {}
void ZemkoDebug::GetSelectedScanner(int) {}
void ZemkoDebug::StopScan(int, int) {}
void ZemkoDebug::Print(int, const char*, const char*) {}
void ZemkoDebug::SetScanMode(int) {}
void ZemkoDebug::GetScanMode(int) {}
void ZemkoDebug::OnScanState(int, int, int, std::wstring) {}
void ZemkoDebug::OnSelectState(int, std::wstring) {}
void ZemkoDebug::OnPrintState(int, int, std::wstring) {}
void ZemkoDebug::AddToProcess(CProcessJob) {}
