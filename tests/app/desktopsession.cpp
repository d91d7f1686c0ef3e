#include "desktopsession.h"

#include <map>
#include <sstream>

#include "x11probe.h"

namespace {

constexpr int kStartMs = 15000;

// The managers as Debian ships them, each kept from a session manager, mutter told to
// manage X11 rather than to be a Wayland compositor, xfwm4 without its compositor.
const std::map<std::string, std::vector<std::string>>& WindowManagers()
{
    static const std::map<std::string, std::vector<std::string>> managers = {
        {"xfwm4", {"/usr/bin/xfwm4", "--compositor=off", "--sm-client-disable"}},
        {"openbox", {"/usr/bin/openbox", "--sm-disable"}},
        {"mutter", {"/usr/bin/mutter", "--x11", "--replace", "--sm-disable"}},
    };
    return managers;
}

} // namespace

DesktopSession::~DesktopSession()
{
    m_windowManager.Kill();
    m_bus.Kill();
    m_server.Kill();
}

bool DesktopSession::Start(const std::string& windowManager)
{
    // Xvfb names a free display itself and writes it out once it serves it.
    const std::vector<std::string> server = {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    if (!m_server.Start("/usr/bin/Xvfb", "Xvfb", server, {}, m_dir.File("xvfb.txt")))
        return false;
    // Its errors about displays already taken share the file.
    const std::string number = FirstLine("xvfb.txt", [](const std::string& line) {
        return !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
    }, kStartMs);
    if (number.empty())
        return false;
    m_display = ":" + number;
    if (!m_bus.Start("/usr/bin/dbus-daemon", "dbus-daemon", {"--session", "--nofork", "--print-address"}, {},
                     m_dir.File("bus.txt")))
        return false;
    m_busAddress = FirstLine("bus.txt", [](const std::string& line) { return line.rfind("unix:", 0) == 0; }, kStartMs);
    if (m_busAddress.empty())
        return false;
    return windowManager.empty() || StartWindowManager(windowManager);
}

bool DesktopSession::StartWindowManager(const std::string& name)
{
    const auto found = WindowManagers().find(name);
    if (found == WindowManagers().end())
        return false;
    const std::vector<std::string>& command = found->second;
    // Its settings and caches stay in the session's folder.
    if (!Launch(m_windowManager, command.front(), {command.begin() + 1, command.end()}, m_dir.File(name + ".txt"),
                {"XDG_CONFIG_HOME=" + Folder(), "XDG_CACHE_HOME=" + Folder()}))
        return false;
    X11Probe probe(m_display);
    return WaitUntil([&] { return probe.WindowManagerRuns() || !m_windowManager.Running(); }, kStartMs) &&
           m_windowManager.Running();
}

std::vector<std::string> DesktopSession::Environment() const
{
    return {"DISPLAY=" + m_display, "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress};
}

bool DesktopSession::Launch(ChildProcess& child, const std::string& program, const std::vector<std::string>& args,
                            const std::string& output, const std::vector<std::string>& env) const
{
    std::vector<std::string> all = Environment();
    all.insert(all.end(), env.begin(), env.end());
    const std::string base = program.substr(program.rfind('/') + 1);
    return child.Start(program, base, args, all, output);
}

std::string DesktopSession::FirstLine(const std::string& outputName,
                                      const std::function<bool(const std::string&)>& fits, int timeoutMs) const
{
    std::string found;
    WaitUntil([&] {
        std::istringstream text(ReadFileText(m_dir.File(outputName)));
        // Only whole lines: the program may be writing the last one.
        for (std::string line; found.empty() && std::getline(text, line) && !text.eof();)
            if (fits(line))
                found = line;
        return !found.empty();
    }, timeoutMs);
    return found;
}
