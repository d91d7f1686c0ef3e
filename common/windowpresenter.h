#pragma once

class QWidget;

// Shows a top-level window the user asked for (through a page or the desktop menu) on
// top and with the keyboard, the first time and every time again, the way desktop
// toolkits present a window on request. On X11 the request is stamped with a fresh
// server time, taken now: window managers that prevent focus stealing compare it with
// the user's last input in the focused window, and the last event this process saw is
// older than that. The window's user time is set to it and the window manager is asked
// to activate the window (_NET_ACTIVE_WINDOW, from an application). The keyboard is
// never grabbed: the window manager stays the judge. Elsewhere (a native Wayland
// session) the window is shown, raised and activation requested as Qt offers it.
void PresentWindow(QWidget* window);
