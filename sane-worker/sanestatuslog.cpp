#include "sanestatuslog.h"

#include "zemkologger.h"

void LogSaneStatus(int level, const char* call, SANE_Status status)
{
    zmkLog(level, "%s: %s (%i)", call, sane_strstatus(status), int(status));
}
