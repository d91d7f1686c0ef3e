#pragma once

#include <QMainWindow>
#include <QStringList>
#include <string>
#include <vector>

#include "scandevice.h"

class QLabel;
class QListView;
class QPushButton;

// Lets the user pick one attached scanner by its model name.
class SelectScannerWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SelectScannerWindow(QWidget* parent);

    void SetScanners(const std::vector<ScanDevice>& scanners);
    // Over the empty list: why nothing was found; gone with the next devices.
    void SetReasons(const QStringList& reasons);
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
    QLabel* m_pReasons;
    QPushButton* m_pOkButton;
};
