// The scan flow's tests run with Qt Core alone: no display, no widget, no web view.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "scannertestprocess.h"

int main(int argc, char** argv)
{
    TempDir scratch;
    PrepareScannerTestProcess(scratch);
    QCoreApplication app(argc, argv);
    NameScannerTestProcess();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
