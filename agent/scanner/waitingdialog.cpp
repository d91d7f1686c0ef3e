#include "waitingdialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "zemkologger.h"

namespace {

QString WaitText()
{
    return QCoreApplication::translate("CWaitingDialog", "Пожалуйста подождите, идет поиск устройств...");
}

} // namespace

CWaitingDialog::CWaitingDialog(IWaitDelegate* delegate, QWidget* parent)
    : QDialog(parent), m_pLabel(new QLabel(this)), m_pDelegate(delegate)
{
    if (objectName().isEmpty())
        setObjectName("CWaitingDialog");
    resize(358, 79);
    setWindowTitle(QString());
    setWindowOpacity(1.0);
    setLayoutDirection(Qt::LeftToRight);
    m_pLabel->setObjectName("label_message_wait");
    m_pLabel->setGeometry(10, 30, 341, 17);
    m_pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pLabel->setText(WaitText());
    setWindowFlags(Qt::CustomizeWindowHint);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move((screen.width() - 1) / 2 - (width() - 1) / 2, (screen.height() - 1) / 2 - (height() - 1) / 2);
}

void CWaitingDialog::WaitUntilDeviceScannner()
{
    if (m_pCheckTimer) {
        zmkLog(2, "m_pCheckTimer is not NULL!!! exit from %s", "WaitUntilDeviceScannner");
        return;
    }
    m_pLabel->setText(WaitText());
    m_pCheckTimer = new QTimer(this);
    connect(m_pCheckTimer, &QTimer::timeout, this, &CWaitingDialog::update);
    m_pCheckTimer->start(1000);
    show();
    raise();
}

void CWaitingDialog::update()
{
    if (!m_pDelegate->DeviceScanned())
        return;
    hide();
    m_pCheckTimer->stop();
    m_pCheckTimer->deleteLater();
    m_pCheckTimer = nullptr;
    m_pDelegate->Continue();
}
