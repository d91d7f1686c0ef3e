#include "cupsscheduler.h"

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kStartMs = 10000;

// A loopback port nobody listens on now.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool Listening(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

// Starts a daemon that dies with this process, also when this process is killed.
bool StartOwned(ChildProcess& process, const std::string& program, std::vector<std::string> args,
                const std::vector<std::string>& env, const std::string& output)
{
    args.insert(args.begin(), {"--pdeathsig", "KILL", program});
    return process.Start("/usr/bin/setpriv", program.substr(program.rfind('/') + 1), args, env, output);
}

bool WaitListening(ChildProcess& process, int port)
{
    return WaitUntil([&] { return Listening(port) || !process.Running(); }, kStartMs) && process.Running();
}

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::trunc) << text;
    chmod(path.c_str(), mode);
}

// Run by the printer for every document: notes the job's copies and paper size (hundredths
// of a millimetre, from the media the job asks for) beside it, and holds a job named
// "slow" for a while.
std::string RecorderScript()
{
    return "#!/bin/sh\n"
           "size=$(printf '%s' \"$IPP_MEDIA_COL\" | "
           "sed -n 's/.*media-size={x-dimension=\\([0-9]*\\) y-dimension=\\([0-9]*\\)}.*/\\1x\\2/p')\n"
           "printf '%s\\n%s\\n' \"${IPP_COPIES:-1}\" \"${size:-none}\" > \"$1.job\"\n"
           "if [ \"$IPP_JOB_NAME\" = slow ]; then sleep " +
           std::to_string(CupsScheduler::kSlowJobMs / 1000.0) + "; fi\n";
}

} // namespace

CupsScheduler::CupsScheduler()
{
    // The scheduler's filters run as another user, who must reach the folder.
    chmod(m_dir.Path().c_str(), 0755);
}

CupsScheduler::~CupsScheduler()
{
    for (auto& entry : m_printers)
        entry.second.process.reset();
    // The scheduler ends its filters and backends itself when asked to stop.
    m_cupsd.Signal(SIGTERM);
    if (!m_cupsd.Wait(kStartMs))
        m_cupsd.Kill();
    m_bus.Kill();
}

std::string CupsScheduler::Start()
{
    WriteText(m_dir.File("record.sh"), RecorderScript(), 0755);
    if (!StartBus())
        return "";
    for (int attempt = 0; attempt < 3 && m_server.empty(); ++attempt) {
        const int port = FreePort();
        if (!WriteConfiguration(port) ||
            !StartOwned(m_cupsd, "/usr/sbin/cupsd",
                        {"-f", "-c", m_dir.File("cupsd.conf"), "-s", m_dir.File("cups-files.conf")}, {},
                        m_dir.File("cupsd.out")))
            return "";
        if (WaitListening(m_cupsd, port))
            m_server = "127.0.0.1:" + std::to_string(port);
        else
            m_cupsd.Kill();
    }
    return m_server;
}

// ippeveprinter announces itself over DNS-SD, whose client needs a message bus even
// with announcements off: a private one stands in for the system's.
bool CupsScheduler::StartBus()
{
    const std::string socketPath = m_dir.File("bus");
    WriteText(m_dir.File("bus.conf"), "<busconfig><type>custom</type><listen>unix:path=" + socketPath +
                                          "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                          "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                          "<allow own=\"*\"/></policy></busconfig>\n");
    return StartOwned(m_bus, "/usr/bin/dbus-daemon", {"--nofork", "--config-file=" + m_dir.File("bus.conf")}, {},
                      m_dir.File("bus.out")) &&
           WaitUntil([&] { return std::filesystem::exists(socketPath) || !m_bus.Running(); }, kStartMs) &&
           m_bus.Running();
}

bool CupsScheduler::WriteConfiguration(int port)
{
    const std::string root = m_dir.Path();
    for (const char* folder : {"spool", "spool/tmp", "cache", "state", "log", "ppd"})
        std::filesystem::create_directories(root + "/" + folder);
    WriteText(m_dir.File("cupsd.conf"), "Listen 127.0.0.1:" + std::to_string(port) +
                                            "\nBrowsing Off\nLogLevel info\nWebInterface No\nDefaultAuthType None\n"
                                            "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                            "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n"
                                            "</Limit>\n</Policy>\n");
    WriteText(m_dir.File("cups-files.conf"),
              "ServerRoot " + root + "\nStateDir " + root + "/state\nCacheDir " + root + "/cache\nRequestRoot " +
                  root + "/spool\nTempDir " + root + "/spool/tmp\nAccessLog " + root + "/log/access_log\nErrorLog " +
                  root + "/log/error_log\nPageLog " + root + "/log/page_log\nPrintcap " + root +
                  "/printcap\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    return port > 0;
}

bool CupsScheduler::AddQueue(const std::string& queue, const std::string& pageSize)
{
    Printer& printer = m_printers[queue];
    printer.folder = m_dir.File("printer-" + queue);
    std::filesystem::create_directories(printer.folder);
    printer.port = FreePort();
    if (!StartPrinter(printer, queue))
        return false;
    const std::string uri = "ipp://localhost:" + std::to_string(printer.port) + "/ipp/print";
    return Run("/usr/sbin/lpadmin", {"-p", queue, "-E", "-v", uri, "-m", "everywhere"}) &&
           Run("/usr/sbin/lpadmin", {"-p", queue, "-o", "PageSize=" + pageSize});
}

bool CupsScheduler::SetDefault(const std::string& queue)
{
    return Run("/usr/sbin/lpadmin", {"-d", queue});
}

void CupsScheduler::StopPrinter(const std::string& queue)
{
    m_printers.at(queue).process.reset();
}

bool CupsScheduler::StartPrinter(const std::string& queue)
{
    return StartPrinter(m_printers.at(queue), queue);
}

bool CupsScheduler::StartPrinter(Printer& printer, const std::string& queue)
{
    // A printer started again numbers its jobs from 1 again: each run keeps its own folder.
    const std::string folder = printer.folder + "/run" + std::to_string(++printer.runs);
    std::filesystem::create_directories(folder);
    printer.process = std::make_unique<ChildProcess>();
    return StartOwned(*printer.process, "/usr/sbin/ippeveprinter",
                      {"-r", "off", "-n", "localhost", "-p", std::to_string(printer.port), "-d", folder, "-k", "-c",
                       m_dir.File("record.sh"), "-f", "application/pdf,image/pwg-raster", queue + " printer"},
                      {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + m_dir.File("bus")},
                      m_dir.File("printer-" + queue + ".out")) &&
           WaitListening(*printer.process, printer.port);
}

bool CupsScheduler::Run(const std::string& tool, const std::vector<std::string>& args)
{
    ChildProcess child;
    return child.Start(tool, tool.substr(tool.rfind('/') + 1), args, ToolEnvironment(), m_dir.File("tool.out")) &&
           child.Wait(kStartMs) && child.Exited() && child.ExitCode() == 0;
}

std::vector<CupsScheduler::Received> CupsScheduler::ReceivedBy(const std::string& queue) const
{
    std::vector<Received> received;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_printers.at(queue).folder)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".pdf")
            continue;
        std::istringstream job(ReadFileText(path + ".job"));
        Received document{path, 0, ""};
        job >> document.copies >> document.media;
        received.push_back(document);
    }
    return received;
}

std::vector<std::string> CupsScheduler::ToolEnvironment() const
{
    return {"CUPS_SERVER=" + m_server};
}

std::string CupsScheduler::Log() const
{
    std::string log = ReadFileText(m_dir.File("log/error_log")) + ReadFileText(m_dir.File("tool.out"));
    for (const auto& entry : m_printers)
        log += ReadFileText(m_dir.File("printer-" + entry.first + ".out"));
    return log;
}
