#include "scanwindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

#include "scansources.h"
#include "windowplacement.h"
#include "windowpresenter.h"
#include "zemkologger.h"

ScanWindow::ScanWindow(QWidget* parent) : QMainWindow(parent)
{
    if (objectName().isEmpty())
        setObjectName("ScanWindow");
    resize(310, 455);
    auto* central = new QWidget(this);
    central->setObjectName("centralwidget");
    m_pWebView = new QWebView(central);
    m_pWebView->setObjectName("webView");
    m_pWebView->setGeometry(5, 3, 300, 415);
    m_pWebView->setUrl(QUrl("about:blank"));
    m_pPreviewButton = new QPushButton(central);
    m_pPreviewButton->setObjectName("previewButton");
    m_pPreviewButton->setGeometry(103, 423, 98, 27);
    m_pScanButton = new QPushButton(central);
    m_pScanButton->setObjectName("scanButton");
    m_pScanButton->setGeometry(205, 423, 101, 27);
    m_pSourceBox = new QComboBox(central);
    m_pSourceBox->setObjectName("sourceBox");
    m_pSourceBox->setGeometry(5, 423, 95, 27);
    m_pSourceBox->hide();
    m_pStatusLabel = new QLabel(central);
    m_pStatusLabel->setObjectName("statusLabel");
    m_pStatusLabel->setGeometry(5, 396, 300, 22);
    m_pStatusLabel->setAlignment(Qt::AlignCenter);
    m_pStatusLabel->setStyleSheet("background: rgba(255, 255, 255, 220);");
    m_pStatusLabel->hide();
    m_pStopButton = new QPushButton(central);
    m_pStopButton->setObjectName("stopButton");
    m_pStopButton->setGeometry(205, 423, 101, 27);
    m_pStopButton->hide();
    setCentralWidget(central);

    setWindowTitle(QCoreApplication::translate("ScanWindow", "Сканирование"));
    m_pPreviewButton->setText(QCoreApplication::translate("ScanWindow", "Превью"));
    m_pScanButton->setText(QCoreApplication::translate("ScanWindow", "Сканировать"));
    m_pStopButton->setText(QCoreApplication::translate("ScanWindow", "Остановить"));

    // Made once here, so one click runs its slot once however often the window is shown.
    connect(m_pPreviewButton, &QPushButton::clicked, this, &ScanWindow::OnPreview);
    connect(m_pScanButton, &QPushButton::clicked, this, &ScanWindow::OnScan);
    connect(m_pStopButton, &QPushButton::clicked, this, &ScanWindow::OnStop);
    connect(this, &ScanWindow::EmitPreviewImage, this, &ScanWindow::OnSetPreviewImage);
}

void ScanWindow::SetPreviewImage(const QByteArray& png)
{
    zmkLog(LogTrace, "SetPreviewImage");
    emit EmitPreviewImage(png);
}

QRect ScanWindow::GetSelectedArea()
{
    zmkLog(LogTrace, "GetSelectedArea");
    const QRect whole(0, 0, 100, 100);
    QWebFrame* frame = m_pWebView->page()->mainFrame();
    const QWebElement area = frame->findFirstElement("#select-area");
    if (area.isNull() || area.styleProperty("visibility", QWebElement::ComputedStyle) != "visible")
        return whole;

    const QRect box = area.geometry();
    const double width = frame->geometry().width();
    const double height = frame->geometry().height();
    double left = box.left() * 100.0 / width;
    double top = box.top() * 100.0 / height;
    double right = box.right() * 100.0 / width;
    double bottom = box.bottom() * 100.0 / height;
    // Selections that almost touch an edge are meant to reach it.
    if (left < 2)
        left = 0;
    if (top < 2)
        top = 0;
    if (right > 98)
        right = 100;
    if (bottom > 98)
        bottom = 100;
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

void ScanWindow::ResetAndShow()
{
    EndStack();
    SetStatusText(QString());
    ResetPreview();
    PresentWindow(this);
}

void ScanWindow::ResetPreview()
{
    SetElementStyle("#select-area", "visibility", "hidden");
    SetElementStyle("#scan-image", "background", "url('')");
}

void ScanWindow::EnableControlls()
{
    SetButtonsEnabled(true);
}

void ScanWindow::DisableControlls()
{
    SetButtonsEnabled(false);
}

void ScanWindow::OnPreview()
{
    zmkLog(LogTrace, "OnPreview");
    DisableControlls();
    SetStatusText(QString());
    emit PreviewAsked(GetSelectedSource());
}

void ScanWindow::OnScan()
{
    const QRect area = GetSelectedArea();
    const std::string source = GetSelectedSource();
    SetStatusText(QString());
    // A feeder stack keeps the window open for its page count and stop button.
    if (CScanSources::IsFeeder(source)) {
        DisableControlls();
        m_pStopButton->show();
        m_pStopButton->setEnabled(true);
        emit ScanAsked(area, source);
        return;
    }
    hide();
    emit ScanAsked(area, source);
    ResetPreview();
}

void ScanWindow::OnStop()
{
    zmkLog(LogTrace, "OnStop");
    m_pStopButton->setEnabled(false);
    emit StopAsked();
}

void ScanWindow::SetSources(const std::vector<std::string>& names, const std::string& current)
{
    m_pSourceBox->clear();
    for (const std::string& name : names)
        m_pSourceBox->addItem(QString::fromLatin1(name.c_str()));
    m_pSourceBox->setCurrentText(QString::fromLatin1(current.c_str()));
    m_pSourceBox->setVisible(!names.empty());
}

std::string ScanWindow::GetSelectedSource() const
{
    if (m_pSourceBox->count() == 0)
        return std::string();
    return m_pSourceBox->currentText().toLatin1().toStdString();
}

void ScanWindow::SetStatusText(const QString& text)
{
    m_pStatusLabel->setText(text);
    m_pStatusLabel->setVisible(!text.isEmpty());
}

void ScanWindow::ShowStackPage(int page, int skipped)
{
    const QString text = QCoreApplication::translate("ScanWindow", "Страница %1").arg(page);
    if (skipped == 0) {
        SetStatusText(text);
        return;
    }
    SetStatusText(text + QCoreApplication::translate("ScanWindow", ", пропущено пустых листов: %1").arg(skipped));
}

void ScanWindow::ShowSheetFed()
{
    SetStatusText(QCoreApplication::translate("ScanWindow", "Лист взят из устройства подачи"));
}

void ScanWindow::EndStack()
{
    m_pStopButton->hide();
    EnableControlls();
}

void ScanWindow::OnSetPreviewImage(QByteArray png)
{
    zmkLog(LogTrace, "OnSetPreviewImage");
    // A preview that ends after the window was closed belongs to no cycle any more.
    if (!isVisible())
        return;
    // Handed over as data, so no file of the preview exists for anyone to read or swap.
    SetElementStyle("#scan-image", "background",
                    "url('data:image/png;base64," + QString::fromLatin1(png.toBase64()) + "')");
}

void ScanWindow::showEvent(QShowEvent* event)
{
    setFixedSize(size());
    m_pWebView->load(QUrl("qrc:/res/preview.html"));
    CenterOnScreen(this);
    QMainWindow::showEvent(event);
}

void ScanWindow::closeEvent(QCloseEvent* event)
{
    emit Closed();
    event->accept();
}

void ScanWindow::SetButtonsEnabled(bool enabled)
{
    for (const char* name : {"previewButton", "scanButton", "sourceBox"}) {
        if (auto* control = findChild<QWidget*>(name))
            control->setEnabled(enabled);
    }
}

void ScanWindow::SetElementStyle(const char* selector, const char* property, const QString& value)
{
    QWebElement element = m_pWebView->page()->mainFrame()->findFirstElement(selector);
    if (!element.isNull())
        element.setStyleProperty(property, value);
}
