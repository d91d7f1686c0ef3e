#include "tunelogger.h"

#include "zemkologger.h"
#include "zemkosettings.h"

void TuneLogger()
{
    const int level = ReadSetting(Setting::LogLevel).toInt();
    if (level > 0)
        ZemkoLogger::SetLogLevel(level);
    const QString file = ReadSetting(Setting::LogFile).toString();
    if (!file.isEmpty())
        ZemkoLogger::SetLogFile(file.toLocal8Bit().toStdString());
}
