#pragma once

#include <QMainWindow>
#include <map>
#include <string>

#include "iselectscannerdialogdelegate.h"

class QListView;
class QPushButton;

// Lets the user pick one attached scanner by its model name.
class SelectScannerWindow : public QMainWindow
{
    Q_OBJECT

public:
    SelectScannerWindow(ISelectScannerDialogDelegate* delegate, QWidget* parent);

    void SetScanners(std::map<std::string, std::string> scanners);
    void ShowActivateWindow();

public slots:
    void OnSelectScanner();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The model of the highlighted row; empty when none is.
    QString SelectedModel() const;

    ISelectScannerDialogDelegate* m_pDelegate;
    QListView* m_pScannerList;
    QPushButton* m_pOkButton;
    std::map<std::string, std::string> m_scanners;
};
