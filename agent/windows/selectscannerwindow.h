#pragma once

#include <QMainWindow>
#include <string>
#include <vector>

#include "scandevice.h"

class QListView;
class QPushButton;

// Lets the user pick one attached scanner by its model name.
class SelectScannerWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SelectScannerWindow(QWidget* parent);

    void SetScanners(const std::vector<ScanDevice>& scanners);
    void ShowActivateWindow();

signals:
    // The model the user confirmed, as the window showed it.
    void Chosen(std::string model);

public slots:
    void OnSelectScanner();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The model of the highlighted row; empty when none is.
    QString SelectedModel() const;

    QListView* m_pScannerList;
    QPushButton* m_pOkButton;
};
