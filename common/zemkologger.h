#pragma once

#include <atomic>
#include <mutex>
#include <string>

// A message is written when its level is at most the configured level; the
// configured level LogOff writes nothing.
enum ZemkoLogLevel : int {
    LogOff = 0,
    LogError = 1,
    LogFailedStep = 2,
    LogEvent = 3,
    LogTrace = 4,
};

void zmkLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The one logger of the process: standard output plus an optional log file.
class ZemkoLogger
{
public:
    static ZemkoLogger* GetSharedInstance();
    static void SetLogLevel(int level);
    // Logs to a new file, 0600, made by this call: at `path`, or when that exists at
    // `path` plus the time string, or when that exists too at a name nobody can guess.
    static void SetLogFile(std::string path);
    static std::string GetLocalTimeString();

    // Async-signal-safe: writes a constant text as one line to both sinks when the
    // level allows it, without locks, allocation or stdio.
    static void LogFromSignal(int level, const char* text);

    void log(int level, const char* text);

    int GetLevel() const { return m_nLevel.load(std::memory_order_relaxed); }

    ~ZemkoLogger();

private:
    ZemkoLogger();
    void UseFile(int fd);

    std::atomic<int> m_nLevel;
    std::atomic<int> m_nFile;  // file sink descriptor, -1 when none
    std::mutex m_fileLock;     // keeps each file line whole under concurrent callers
    long m_nUtcOffset;         // seconds east of UTC, for the signal-context time string

    static std::atomic<ZemkoLogger*> m_pSharedIsntance;
};
