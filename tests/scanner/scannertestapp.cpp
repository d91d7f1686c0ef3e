#include "scannertestapp.h"

#include "scannertestprocess.h"

ScannerTestApp::ScannerTestApp(int& argc, char** argv)
{
    Q_INIT_RESOURCE(res);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PrepareScannerTestProcess(m_scratch);
    m_pApp = std::make_unique<QApplication>(argc, argv);
    NameScannerTestProcess();
    QApplication::setQuitOnLastWindowClosed(false);
}
