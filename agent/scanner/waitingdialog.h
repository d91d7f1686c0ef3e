#pragma once

#include <QDialog>

#include "iwaitdelegate.h"

class QLabel;
class QTimer;

// Shown while the scanner lists devices; polls its delegate once a second and
// hands control back once the listing is done.
class CWaitingDialog : public QDialog
{
    Q_OBJECT

public:
    CWaitingDialog(IWaitDelegate* delegate, QWidget* parent);

    void WaitUntilDeviceScannner();

public slots:
    void update();

private:
    QLabel* m_pLabel;
    IWaitDelegate* m_pDelegate;
    QTimer* m_pCheckTimer = nullptr;
};
