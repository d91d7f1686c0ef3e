#include "tunelogger.h"

#include <QSettings>
#include <QVariant>

#include "zemkologger.h"

void TuneLogger()
{
    QSettings settings;
    const int level = settings.value("log-level", 0).toInt();
    if (level > 0)
        ZemkoLogger::SetLogLevel(level);
    const QVariant file = settings.value("log-file");
    if (file.type() == QVariant::String)
        ZemkoLogger::SetLogFile(file.toString().toLatin1().toStdString());
}
