/*
 * Counts the process's threads through their directories in /proc/self/task.
 */
#include "browserhost.h"

#include <QDir>

int BrowserHost::threadCount() const
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}
