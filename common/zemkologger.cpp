/*
 * Writes messages as timed lines to standard output and, once a file is set, to a log file.
 * Ordinary calls are formatted by zmkLog and go to log on the shared instance, which filters by
 * level and holds a mutex while it uses the file descriptor. LogFromSignal reaches the same sinks
 * with lines built by hand in stack buffers, because a signal handler may not wait for that mutex
 * or use stdio. Level and descriptor are atomics, so both paths can read them.
 */
#include "zemkologger.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<ZemkoLogger*> ZemkoLogger::m_pSharedIsntance{nullptr};

namespace {

constexpr size_t kLineBuffer = 1000;

// Continues after partial writes: if 60 of 100 bytes go out, the next call starts at byte 60 with
// 40 left. An error other than EINTR silently drops the rest.
void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Appends the decimal form of a non-negative value; usable in signal context.
char* AppendNumber(char* out, long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

// A file this call creates, so that nobody else owns it, has it open or links it
// elsewhere; -1 when the name is taken.
int CreateExclusive(const std::string& path)
{
    // O_EXCL with O_CREAT makes open fail with EEXIST when the name is taken, even by a symbolic
    // link; CreateLogFile reads that errno to choose another name.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    struct stat status;
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid())) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// The log is the user's alone: an existing file, whoever made it, is never written;
// the log goes to the path plus the time instead, and when someone took that name
// too, to one nobody can guess.
int CreateLogFile(const std::string& path)
{
    int fd = CreateExclusive(path);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    const std::string rotated = path + ZemkoLogger::GetLocalTimeString();
    fd = CreateExclusive(rotated);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    std::string unguessable = rotated + "-XXXXXX";
    return ::mkostemp(unguessable.data(), O_CLOEXEC);
}

char* AppendText(char* out, const char* end, const char* text)
{
    while (*text && out < end)
        *out++ = *text++;
    return out;
}

} // namespace

void zmkLog(int level, const char* format, ...)
{
    char buffer[kLineBuffer];
    memset(buffer, 0, sizeof(buffer));
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    ZemkoLogger::GetSharedInstance()->log(level, buffer);
}

ZemkoLogger::ZemkoLogger() : m_nLevel(0), m_nFile(-1), m_nUtcOffset(0)
{
    time_t now = time(nullptr);
    struct tm local;
    // Taken once here because localtime_r is not async-signal-safe; LogFromSignal adds the stored
    // offset to UTC instead.
    if (localtime_r(&now, &local))
        m_nUtcOffset = local.tm_gmtoff;
}

ZemkoLogger::~ZemkoLogger()
{
    int fd = m_nFile.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

ZemkoLogger* ZemkoLogger::GetSharedInstance()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees a finished object. call_once lets one of several first callers create it.
    ZemkoLogger* instance = m_pSharedIsntance.load(std::memory_order_acquire);
    if (instance)
        return instance;
    static std::once_flag once;
    std::call_once(once, [] { m_pSharedIsntance.store(new ZemkoLogger(), std::memory_order_release); });
    return m_pSharedIsntance.load(std::memory_order_acquire);
}

void ZemkoLogger::SetLogLevel(int level)
{
    GetSharedInstance()->m_nLevel.store(level, std::memory_order_relaxed);
}

void ZemkoLogger::SetLogFile(std::string path)
{
    // When no file could be made this passes -1, which closes the former file and leaves standard
    // output as the only sink.
    GetSharedInstance()->UseFile(CreateLogFile(path));
}

void ZemkoLogger::UseFile(int fd)
{
    // Writers hold the lock while they use the descriptor: the old one is closed only when
    // no line is being written to it, so no line reaches a file that reuses its number.
    std::lock_guard<std::mutex> guard(m_fileLock);
    int old = m_nFile.exchange(fd);
    if (old >= 0)
        ::close(old);
}

std::string ZemkoLogger::GetLocalTimeString()
{
    char buffer[100];
    time_t now = time(nullptr);
    struct tm local;
    memset(&local, 0, sizeof(local));
    localtime_r(&now, &local);
    snprintf(buffer, sizeof(buffer), "%d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

void ZemkoLogger::log(int level, const char* text)
{
    if (level > GetLevel())
        return;
    std::string time = GetLocalTimeString();
    fprintf(stdout, "%s Level= %i %s \r\n", time.c_str(), level, text);
    fflush(stdout);

    // Only a shortcut that saves the formatting; the descriptor is read again under the lock
    // because UseFile may have replaced it meanwhile.
    if (m_nFile.load(std::memory_order_relaxed) < 0)
        return;
    char line[kLineBuffer + 128];
    int size = snprintf(line, sizeof(line), "%s Level= %i, %s\r\n", GetLocalTimeString().c_str(), level, text);
    if (size <= 0)
        return;
    std::lock_guard<std::mutex> guard(m_fileLock);
    int fd = m_nFile.load(std::memory_order_relaxed);
    // snprintf returns the length of the uncut line, so the minimum keeps WriteAll inside the
    // buffer when the text was too long.
    if (fd >= 0)
        WriteAll(fd, line, std::min(static_cast<size_t>(size), sizeof(line) - 1));
}

void ZemkoLogger::LogFromSignal(int level, const char* text)
{
    // GetSharedInstance could allocate here, so a signal that comes before the logger exists logs
    // nothing.
    ZemkoLogger* logger = m_pSharedIsntance.load(std::memory_order_acquire);
    if (!logger || level > logger->GetLevel())
        return;

    long seconds = static_cast<long>(time(nullptr)) + logger->m_nUtcOffset;
    // The second modulo brings negative values into 0 to 86399: 3600 with an offset of -18000
    // gives -14400, then 72000, printed as 20:0:0.
    long ofDay = ((seconds % 86400) + 86400) % 86400;
    char head[64];
    char* p = head;
    p = AppendNumber(p, ofDay / 3600);
    *p++ = ':';
    p = AppendNumber(p, ofDay / 60 % 60);
    *p++ = ':';
    p = AppendNumber(p, ofDay % 60);
    p = AppendText(p, head + sizeof(head), " Level= ");
    p = AppendNumber(p, level);
    size_t headSize = static_cast<size_t>(p - head);

    char line[kLineBuffer + 64];
    // Four bytes stay reserved so that the line ending still fits after a text cut at end.
    char* end = line + sizeof(line) - 4;
    char* q = line;
    memcpy(q, head, headSize);
    q += headSize;
    *q++ = ' ';
    q = AppendText(q, end, text);
    q = AppendText(q, line + sizeof(line), " \r\n");
    WriteAll(STDOUT_FILENO, line, static_cast<size_t>(q - line));

    // Read without m_fileLock: the interrupted thread may hold it, and waiting for it here would
    // never return.
    int fd = logger->m_nFile.load(std::memory_order_relaxed);
    if (fd < 0)
        return;
    q = line;
    memcpy(q, head, headSize);
    q += headSize;
    q = AppendText(q, end, ", ");
    q = AppendText(q, end, text);
    q = AppendText(q, line + sizeof(line), "\r\n");
    WriteAll(fd, line, static_cast<size_t>(q - line));
}
