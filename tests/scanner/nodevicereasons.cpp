// Prints the reasons the agent would give for finding no scanner, one a line, as this user
// sees the machine (run under umockdev-run for a recorded bus).
//   no_device_reasons [--deny NODE]   NODE, e.g. /dev/bus/usb/001/005, loses all its rights first

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "nodevicereason.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--deny") == 0) {
        // The recorded bus's device nodes live in umockdev's folder.
        const QByteArray node = qgetenv("UMOCKDEV_DIR") + QByteArray(argv[2]);
        if (chmod(node.constData(), 0) != 0)
            return 2;
    }
    for (const QString& line : NoDeviceReasons())
        std::printf("%s\n", line.toUtf8().constData());
    return 0;
}
