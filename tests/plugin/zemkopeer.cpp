// A scripted agent for the plug-in tests: binds the plug-in's socket, reads
// whole IpcRequest records and answers scan, selection and print requests with
// fixed state records. Configured by the environment, because the plug-in starts
// its agent without arguments:
//   ZEMKO_PEER_SOCKET    socket path (default /tmp/zemkosocket)
//   ZEMKO_PEER_LOG       file that receives one line per event
//   ZEMKO_PEER_STEP_MS   pause between two state records (default 300)
//   ZEMKO_PEER_LIFETIME  seconds after which the peer ends (default 60)
//   ZEMKO_PEER_USER      user to become before listening (needs root)

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ipcprotocol.h"
#include "recordio.h"

namespace {

std::mutex g_logLock;
FILE* g_log = nullptr;
int g_stepMs = 300;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    if (!g_log)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(g_log, format, args);
    va_end(args);
    fputc('\n', g_log);
    fflush(g_log);
}

std::string Env(const char* name, const char* fallback)
{
    const char* value = getenv(name);
    return value && *value ? value : fallback;
}

struct Answer {
    int32_t kind;
    int32_t state;
    int32_t info;
    const wchar_t* description;
};

// Kinds 102 and 104 come first: the page must never see them.
const std::vector<Answer> kScanAnswers = {
    {Wire(Command::GetScanner), 0, 0, L"Ignored scanner"},
    {Wire(RecordKind::ScanMode), 5, 0, L""},
    {Wire(Command::Scan), 1, 5, L"Сканер «Тест»: А4, 200 dpi"},
    {Wire(Command::Scan), 2, 0, L""},
    {Wire(Command::Scan), 3, 0, L""},
    {Wire(Command::Scan), 4, 50, L""},
    {Wire(Command::Scan), 5, 0, L""},
    {Wire(Command::Scan), 6, 0, L""},
};
const std::vector<Answer> kSelectAnswers = {
    {Wire(Command::SelectScanner), 0, 0, L"Тестовый сканер Ω"},
};
const std::vector<Answer> kPrintAnswers = {
    {Wire(RecordKind::PrintState), 1, 0, L""},
    {Wire(RecordKind::PrintState), 2, 0, L"Печать"},
    {Wire(RecordKind::PrintState), 3, 0, L""},
};

const std::vector<Answer>* AnswersFor(int32_t command)
{
    switch (command) {
    case Wire(Command::Scan):
        return &kScanAnswers;
    case Wire(Command::SelectScanner):
        return &kSelectAnswers;
    case Wire(Command::Print):
        return &kPrintAnswers;
    default:
        return nullptr;
    }
}

void LogRequest(int connection, const IpcRequest& request)
{
    std::string key(request.szApikey, strnlen(request.szApikey, sizeof(request.szApikey)));
    std::string print(request.szPrintCmd, strnlen(request.szPrintCmd, sizeof(request.szPrintCmd)));
    Log("request conn=%d cmd=%d job=%d fax=%d msg=%d keylen=%zu key=%s print=%s", connection, request.nCmd,
        request.nJobId, request.nFaxType, request.nMessageId, key.size(), key.c_str(), print.c_str());
}

// Serves one connection: answers each request with its records, one per step,
// while still reading what comes in.
void Serve(int socket, int connection)
{
    Log("accept conn=%d", connection);
    std::vector<Answer> pending;
    auto nextSend = std::chrono::steady_clock::now();
    int pings = 0;
    for (;;) {
        IpcRequest request;
        RecordIoResult received = ReceiveRecord(socket, request);
        if (received == RecordIoResult::Closed || received == RecordIoResult::Failed)
            break;
        if (received == RecordIoResult::Done) {
            if (request.nCmd == Wire(Command::Ping)) {
                if (pings++ == 0)
                    Log("ping conn=%d", connection);
            } else {
                LogRequest(connection, request);
                if (const std::vector<Answer>* answers = AnswersFor(request.nCmd))
                    pending.insert(pending.end(), answers->begin(), answers->end());
            }
            continue;
        }
        auto now = std::chrono::steady_clock::now();
        if (!pending.empty() && now >= nextSend) {
            IpcResponse response = InitIpcResponse();
            response.nCmd = pending.front().kind;
            response.nState = pending.front().state;
            response.nInfo = pending.front().info;
            FillDescription(response, pending.front().description);
            pending.erase(pending.begin());
            if (SendRecord(socket, response) != RecordIoResult::Done)
                break;
            // Wall-clock milliseconds, comparable with the page's Date.now().
            const long long at = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
            Log("sent conn=%d kind=%d state=%d at=%lld", connection, response.nCmd, response.nState, at);
            nextSend = now + std::chrono::milliseconds(g_stepMs);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Log("close conn=%d pings=%d", connection, pings);
    close(socket);
}

bool BecomeUser(const std::string& user)
{
    struct passwd* entry = getpwnam(user.c_str());
    return entry && setgid(entry->pw_gid) == 0 && setuid(entry->pw_uid) == 0;
}

} // namespace

int main()
{
    std::string path = Env("ZEMKO_PEER_SOCKET", ZEMKO_SOCKET_PATH);
    std::string logPath = Env("ZEMKO_PEER_LOG", "");
    g_stepMs = atoi(Env("ZEMKO_PEER_STEP_MS", "300").c_str());
    int lifetime = atoi(Env("ZEMKO_PEER_LIFETIME", "60").c_str());
    std::string user = Env("ZEMKO_PEER_USER", "");
    if (!logPath.empty())
        g_log = fopen(logPath.c_str(), "a");

    unlink(path.c_str());
    if (!user.empty() && !BecomeUser(user)) {
        Log("cannot become %s", user.c_str());
        return 1;
    }
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address;
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    mode_t old = umask(0077);
    bool bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    umask(old);
    if (!bound || chmod(path.c_str(), 0600) != 0 || listen(listener, 20) != 0) {
        Log("cannot listen on %s", path.c_str());
        return 1;
    }
    Log("listening pid=%d uid=%d", static_cast<int>(getpid()), static_cast<int>(getuid()));

    // Ends on its own, so a peer the plug-in started never outlives the test run.
    std::thread([lifetime] {
        std::this_thread::sleep_for(std::chrono::seconds(lifetime));
        Log("lifetime over");
        _exit(0);
    }).detach();

    for (int connection = 1;; ++connection) {
        int socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        std::thread(Serve, socket, connection).detach();
    }
}
