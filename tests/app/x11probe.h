#pragma once

#include <string>
#include <sys/types.h>
#include <vector>
#include <xcb/xcb.h>

// What the X server and its window manager show of the windows on a test's desktop:
// the stacking, the input focus, the managed windows of a process.
class X11Probe
{
public:
    explicit X11Probe(const std::string& display);
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool WindowManagerRuns();

    // Managed windows, bottom to top: _NET_CLIENT_LIST_STACKING, or the server's own
    // order of their frames when the manager keeps no such list (xfwm4 4.18).
    std::vector<xcb_window_t> Stacking();
    // The managed window that holds the input focus (the focus window or one it lies
    // in); 0 when none does.
    xcb_window_t FocusedClient();
    // The mapped managed window of process `pid` titled `title` (_NET_WM_NAME); 0 when none.
    xcb_window_t ClientOf(pid_t pid, const std::string& title);
    // The same for a window of that size instead of a title.
    xcb_window_t ClientOfSize(pid_t pid, int width, int height);
    bool Viewable(xcb_window_t window);

    // Whether an XEmbed tray manages the screen's tray selection (_NET_SYSTEM_TRAY_S0).
    bool XEmbedTrayRuns();
    // Windows of process `pid` that another window holds, as a tray holds its icons.
    std::vector<xcb_window_t> EmbeddedWindowsOf(pid_t pid);

    // Asks the window manager to close the window, as its close button does.
    void Close(xcb_window_t window);

private:
    xcb_atom_t Atom(const char* name);
    std::vector<uint32_t> Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    std::string Utf8Property(xcb_window_t window, const char* name);
    bool Size(xcb_window_t window, int& width, int& height);
    bool OwnedBy(xcb_window_t window, pid_t pid);
    std::vector<xcb_window_t> ServerStacking();
    bool IsAncestor(xcb_window_t ancestor, xcb_window_t window);
    std::vector<xcb_window_t> Children(xcb_window_t window);
    template <typename Match>
    xcb_window_t FindClient(pid_t pid, Match match);

    xcb_connection_t* m_pConnection;
    xcb_window_t m_root = 0;
};
