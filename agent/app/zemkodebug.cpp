#include "zemkodebug.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "postjob.h"
#include "ui_zemkodebug.h"
#include "workfolder.h"
#include "zemkologger.h"
#include "zemkosettings.h"
#include "zemkosoap.h"

namespace {

// A copy of the file at `source` in `folder`, under a name of the folder's choosing
// that keeps the extension.
bool CopyInto(const CWorkFolder& folder, const std::string& source, std::string& copy)
{
    QFile file(QString::fromLocal8Bit(source.c_str()));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const std::string extension = "." + QFileInfo(file).suffix().toStdString();
    if (bytes.isEmpty() ||
        !folder.WriteFile(extension, std::vector<unsigned char>(bytes.begin(), bytes.end()), copy)) {
        zmkLog(LogFailedStep, "TestSoap: %s cannot be read", source.c_str());
        return false;
    }
    return true;
}

} // namespace

ZemkoDebug::ZemkoDebug(QWidget* parent) : QMainWindow(parent), m_pUi(new Ui_ZemkoDebug)
{
    m_pUi->setupUi(this);
    setWindowOpacity(0);
    setEnabled(false);
    connect(m_pUi->actionScan, &QAction::triggered, this, &ZemkoDebug::testScan);
    connect(m_pUi->actionSelectScanner, &QAction::triggered, this, &ZemkoDebug::SelectScanner);
    connect(m_pUi->actionTestSoap, &QAction::triggered, this, &ZemkoDebug::TestSoap);
    connect(m_pUi->actionTestPrint, &QAction::triggered, this, &ZemkoDebug::TestPrint);
}

ZemkoDebug::~ZemkoDebug() = default;

void ZemkoDebug::testScan()
{
    zmkLog(LogFailedStep, "test");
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
        zmkLog(LogFailedStep, "TestSoap: set %s and %s in the agent's settings first", InfoOf(Setting::DebugApiKey).key,
               InfoOf(Setting::DebugImage).key);
        return;
    }
    // Uploads read pages only through a work folder: the image is copied into a
    // private one first.
    char folderPath[] = "/tmp/zemko-debug-XXXXXX";
    if (!mkdtemp(folderPath)) {
        zmkLog(LogFailedStep, "TestSoap: no folder for the page, errno = %i", errno);
        return;
    }
    const CWorkFolder folder = CWorkFolder::Open(folderPath);
    CPostJob job;
    if (CopyInto(folder, image, job.filePath)) {
        job.jobId = 1;
        job.connection = 1;
        job.apiKey = apiKey;
        job.messageId = ReadSetting(Setting::DebugMessageId).toInt();
        job.faxType = FaxTypeGray;
        // An upload only: no print pages are written.
        CZemkoSoap soap(this, {folder}, CWorkFolder());
        soap.SendFileViaSop(job);
        folder.Remove(job.filePath);
    }
    rmdir(folderPath);
}

void ZemkoDebug::OnScanState(int, ScanState, int, std::wstring) {}
void ZemkoDebug::OnSelectState(int, std::wstring) {}
void ZemkoDebug::OnPrintState(int, PrintState, std::wstring) {}
void ZemkoDebug::AddToProcess(CProcessJob) {}
