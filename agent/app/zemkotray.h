#pragma once

// agent/app: the agent as the user meets it. Start-up and shutdown (main.cpp), the
// tray icon with About and Exit, the developer window, crash handlers, logger tuning
// and the compiled-in resources.

#include <QSystemTrayIcon>
#include <QWidget>

class CWindowAbout;

// The agent's presence on the desktop: a tray icon whose menu opens the About
// window or ends the agent. The widget itself is never shown.
class ZemkoTrayMenu : public QWidget
{
    Q_OBJECT

public:
    explicit ZemkoTrayMenu(QWidget* parent);
    ~ZemkoTrayMenu() override;

    void CreateSystemTray();

public slots:
    void onExit();
    void onAbout();
    // The agent was started again: the About window, offering Exit as well.
    void onSecondStart();
    void clickSysTrayIcon(QSystemTrayIcon::ActivationReason reason);

private:
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    CWindowAbout* m_pAboutWindow;
};
