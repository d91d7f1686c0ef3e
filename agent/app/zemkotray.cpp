#include "zemkotray.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

#include "cwindowabout.h"
#include "trayabsencenotice.h"
#include "windowpresenter.h"

ZemkoTrayMenu::ZemkoTrayMenu(QWidget* parent) : QWidget(parent), m_pAboutWindow(new CWindowAbout(nullptr)) {}

ZemkoTrayMenu::~ZemkoTrayMenu()
{
    delete m_pTrayIcon;
    m_pAboutWindow->close();
    delete m_pAboutWindow;
}

void ZemkoTrayMenu::CreateSystemTray()
{
    QMenu* menu = new QMenu(this);
    QAction* about = new QAction("О программе", this);
    connect(about, &QAction::triggered, this, &ZemkoTrayMenu::onAbout);
    menu->addAction(about);
    QAction* exit = new QAction("Выход", this);
    connect(exit, &QAction::triggered, this, &ZemkoTrayMenu::onExit);
    menu->addAction(exit);

    const QIcon icon(":/res/zemko-tray.svg");
    m_pTrayIcon = new QSystemTrayIcon(this);
    // Qt builds that publish tray icons as status-notifier items read this hint.
    const QByteArray category = qgetenv("SNI_CATEGORY");
    if (!category.isEmpty())
        m_pTrayIcon->setProperty("_qt_sni_category", QString::fromLocal8Bit(category));
    m_pTrayIcon->setIcon(icon);
    m_pTrayIcon->setContextMenu(menu);
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, &ZemkoTrayMenu::clickSysTrayIcon);
    m_pTrayIcon->show();
    NoticeTrayAbsenceLater(this);
}

void ZemkoTrayMenu::clickSysTrayIcon(QSystemTrayIcon::ActivationReason)
{
    m_pTrayIcon->contextMenu()->popup(QCursor::pos());
}

void ZemkoTrayMenu::onAbout()
{
    PresentWindow(m_pAboutWindow);
}

void ZemkoTrayMenu::onSecondStart()
{
    m_pAboutWindow->OfferExit();
    PresentWindow(m_pAboutWindow);
}

void ZemkoTrayMenu::onExit()
{
    QApplication::quit();
}
