#pragma once

#include <QMainWindow>
#include <QRect>
#include <string>

#include "iscandialogdelegate.h"

class QPushButton;
class QWebView;

// The preview and scan window: a web page shows the latest preview and a
// draggable selection; two buttons start a preview and the scan.
class ScanWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ScanWindow(QWidget* parent);
    ~ScanWindow() override;

    void SetScanDelegate(IScanDialogDelegate* delegate);
    // Any thread: forwards the path to the GUI thread.
    void SetPreviewImage(std::string path);
    // The selection in percent of the view; the whole view when none is shown.
    QRect GetSelectedArea();
    void ResetAndShow();
    void ResetPreview();
    void EnableControlls();
    void DisableControlls();

signals:
    void EmitPreviewImage(QString path);

public slots:
    void OnPreview();
    void OnScan();
    void OnSetPreviewImage(QString path);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetButtonsEnabled(bool enabled);
    void SetElementStyle(const char* selector, const char* property, const QString& value);
    void DeletePreviewFile();

    QWebView* m_pWebView;
    QPushButton* m_pPreviewButton;
    QPushButton* m_pScanButton;
    IScanDialogDelegate* m_pDelegate = nullptr;
    std::string m_previewPath;
};
