#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QRect>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWebView;

// The preview and scan window: a web page shows the latest preview and a
// draggable selection; two buttons start a preview and the scan. Where the
// device has several paper sources a choice sits beside them; a feeder stack
// runs with the window open, showing its page count and a stop button. Its
// buttons and its closing are answered as signals, with what the user chose.
class ScanWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ScanWindow(QWidget* parent);

    // Any thread: forwards the PNG picture to the GUI thread.
    void SetPreviewImage(const QByteArray& png);
    // The selection in percent of the view; the whole view when none is shown.
    QRect GetSelectedArea();
    void ResetAndShow();
    void ResetPreview();
    void EnableControlls();
    void DisableControlls();
    // An empty list hides the choice.
    void SetSources(const std::vector<std::string>& names, const std::string& current);
    // Empty when the device offers no choice.
    std::string GetSelectedSource() const;
    // A line of text over the bottom of the preview; empty hides it.
    void SetStatusText(const QString& text);
    // "Page N" of the running stack.
    // `skipped`: the blank sheets of the stack left out so far.
    void ShowStackPage(int page, int skipped);
    // A preview from a feeder has taken a sheet.
    void ShowSheetFed();
    // Back from a stack that ended with the window still open.
    void EndStack();

signals:
    void EmitPreviewImage(QByteArray png);
    void PreviewAsked(std::string source);
    // `area` in percent of the preview.
    void ScanAsked(QRect area, std::string source);
    // The stop button of a running document feeder stack.
    void StopAsked();
    void Closed();

public slots:
    void OnPreview();
    void OnScan();
    void OnStop();
    void OnSetPreviewImage(QByteArray png);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetButtonsEnabled(bool enabled);
    void SetElementStyle(const char* selector, const char* property, const QString& value);

    QWebView* m_pWebView;
    QPushButton* m_pPreviewButton;
    QPushButton* m_pScanButton;
    QComboBox* m_pSourceBox;
    QLabel* m_pStatusLabel;
    QPushButton* m_pStopButton;
};
