#include "windowpresenter.h"

#include <QWidget>
#include <QWindow>
#include <QX11Info>

namespace {

// A zero-length property change that the X server stamps and reports back; Qt's own
// user time and activation messages then carry it.
void TakeFreshServerTime()
{
    if (!QX11Info::isPlatformX11())
        return;
    const unsigned long now = QX11Info::getTimestamp();
    if (now != 0)
        QX11Info::setAppUserTime(now);
}

} // namespace

void PresentWindow(QWidget* window)
{
    TakeFreshServerTime();
    // Mapping stamps the window's user time; a window not yet mapped is activated
    // once the server has mapped it.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    // Asked even when Qt still counts the window as active: the user may have clicked
    // into another program since, and a window manager may hold the focus elsewhere.
    if (QWindow* handle = window->windowHandle())
        handle->requestActivate();
}
