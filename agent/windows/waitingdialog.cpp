#include "waitingdialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "windowpresenter.h"


namespace {

QString WaitText()
{
    return QCoreApplication::translate("CWaitingDialog", "Пожалуйста подождите, идет поиск устройств...");
}

} // namespace

CWaitingDialog::CWaitingDialog(QWidget* parent) : QDialog(parent), m_pLabel(new QLabel(this))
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
    // A dialog with a title bar but no buttons: window managers stack and focus it as one.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move((screen.width() - 1) / 2 - (width() - 1) / 2, (screen.height() - 1) / 2 - (height() - 1) / 2);
}

void CWaitingDialog::Wait()
{
    m_pLabel->setText(WaitText());
    PresentWindow(this);
}
