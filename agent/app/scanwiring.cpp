#include "scanwiring.h"

#include "scanflow.h"
#include "scanwindow.h"
#include "scanwindows.h"
#include "selectscannerwindow.h"

void WireScanWindows(CScanFlow& flow, CScanWindows& windows)
{
    flow.SetWindows(&windows);
    QObject::connect(&windows.Choice(), &SelectScannerWindow::Chosen, &flow, &CScanFlow::OnChosen);
    ScanWindow& scan = windows.Scan();
    QObject::connect(&scan, &ScanWindow::PreviewAsked, &flow, &CScanFlow::OnPreviewAsked);
    QObject::connect(&scan, &ScanWindow::ScanAsked, &flow, &CScanFlow::OnScanAsked);
    QObject::connect(&scan, &ScanWindow::StopAsked, &flow, &CScanFlow::OnStopAsked);
    QObject::connect(&scan, &ScanWindow::Closed, &flow, &CScanFlow::OnWindowClosed);
}
