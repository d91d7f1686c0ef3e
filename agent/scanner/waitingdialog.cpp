/*
 * Shows a notice while devices are searched for and calls the delegate's Continue once for each
 * completed wait. WaitUntilDeviceScannner opens a wait, and OnEmitDevicesListed ends it at the
 * first announcement for which DeviceScanned holds. Both share m_bWaiting, so an announcement
 * outside a wait does nothing.
 */
#include "waitingdialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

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
    // Centres the dialog on the primary screen: at a screen width of 1920 its 358 pixels start at
    // 959 - 178 = 781.
    move((screen.width() - 1) / 2 - (width() - 1) / 2, (screen.height() - 1) / 2 - (height() - 1) / 2);
}

void CWaitingDialog::WaitUntilDeviceScannner()
{
    if (m_bWaiting) {
        zmkLog(LogFailedStep, "A wait is already running, exit from %s", "WaitUntilDeviceScannner");
        return;
    }
    m_bWaiting = true;
    m_pLabel->setText(WaitText());
    show();
    raise();
    // A listing that completed before the wait began is not announced again.
    if (m_pDelegate->DeviceScanned())
        QMetaObject::invokeMethod(this, &CWaitingDialog::OnEmitDevicesListed, Qt::QueuedConnection);
}

void CWaitingDialog::OnEmitDevicesListed()
{
    if (!m_bWaiting || !m_pDelegate->DeviceScanned())
        return;
    // Cleared before Continue, so the delegate can start a new wait from inside that call, and a
    // second announcement of the same listing finds no wait to end.
    m_bWaiting = false;
    hide();
    m_pDelegate->Continue();
}
