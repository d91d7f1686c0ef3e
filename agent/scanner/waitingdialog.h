#pragma once

#include <QDialog>

#include "iwaitdelegate.h"

class QLabel;

// Shown while the scanner lists devices; hands control back to its delegate when a
// completed listing is announced and the delegate confirms it.
class CWaitingDialog : public QDialog
{
    Q_OBJECT

public:
    CWaitingDialog(IWaitDelegate* delegate, QWidget* parent);

    void WaitUntilDeviceScannner();

public slots:
    // A device listing has completed.
    void OnEmitDevicesListed();

private:
    QLabel* m_pLabel;
    IWaitDelegate* m_pDelegate;
    bool m_bWaiting = false;
};
