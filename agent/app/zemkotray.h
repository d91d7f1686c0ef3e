#pragma once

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
    void clickSysTrayIcon(QSystemTrayIcon::ActivationReason reason);

private:
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    CWindowAbout* m_pAboutWindow;
};
