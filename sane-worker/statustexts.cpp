#include "statustexts.h"

#include <mutex>

#include "zemkologger.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_texts;

} // namespace

void CStatusTexts::Learn(const std::vector<std::string>& texts)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_texts = texts;
}

std::string CStatusTexts::Text(ScanStatus status)
{
    if (status == ScanStatus::NoAnswer)
        return "No answer from the SANE worker";
    std::lock_guard<std::mutex> lock(g_lock);
    const size_t code = size_t(status);
    return code < g_texts.size() ? g_texts[code] : "Unknown status";
}

void LogScanStatus(int level, const char* call, ScanStatus status)
{
    zmkLog(level, "%s: %s (%i)", call, CStatusTexts::Text(status).c_str(), int(status));
}
