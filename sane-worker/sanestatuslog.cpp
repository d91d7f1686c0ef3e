#include "sanestatuslog.h"

#include "zemkologger.h"

void LogSaneStatus(int level, const char* call, SANE_Status status)
{
    zmkLog(level, "%s: %s (%i)", call, sane_strstatus(status), int(status));
}

std::vector<std::string> SaneStatusTexts()
{
    std::vector<std::string> texts;
    for (int code = SANE_STATUS_GOOD; code <= SANE_STATUS_ACCESS_DENIED; ++code)
        texts.emplace_back(sane_strstatus(SANE_Status(code)));
    return texts;
}
