#pragma once

#include <functional>
#include <string>
#include <vector>

#include "childprocess.h"
#include "tempdir.h"

// A desktop of the test's own: an Xvfb server, a private D-Bus session bus and, when
// named, a window manager (xfwm4, openbox or mutter in its X11 mode), each started here
// and ended by its process id when the session goes away.
class DesktopSession
{
public:
    DesktopSession() = default;
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts the server and the bus, then the window manager and waits until it manages
    // the screen; false when one of them did not come up.
    bool Start(const std::string& windowManager = "");

    // DISPLAY and DBUS_SESSION_BUS_ADDRESS for the programs of this desktop.
    std::vector<std::string> Environment() const;
    const std::string& Display() const { return m_display; }
    const std::string& BusAddress() const { return m_busAddress; }
    std::string Folder() const { return m_dir.Path(); }

    // Starts a program on this desktop, its output into the file `output`.
    bool Launch(ChildProcess& child, const std::string& program, const std::vector<std::string>& args,
                const std::string& output, const std::vector<std::string>& env = {}) const;

private:
    bool StartWindowManager(const std::string& name);
    // The first line of a program's output that `fits`, once it has written one.
    std::string FirstLine(const std::string& outputName, const std::function<bool(const std::string&)>& fits,
                          int timeoutMs) const;

    TempDir m_dir;
    ChildProcess m_server;
    ChildProcess m_bus;
    ChildProcess m_windowManager;
    std::string m_display;
    std::string m_busAddress;
};
