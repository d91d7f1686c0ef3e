#pragma once

#include <QDialog>

class QLabel;

// Shown while the scanner lists devices.
class CWaitingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CWaitingDialog(QWidget* parent);

    void Wait();

private:
    QLabel* m_pLabel;
};
