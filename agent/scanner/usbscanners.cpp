#include "usbscanners.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

#include "saneudev.h"

namespace {

const char kUsbDevices[] = "/sys/bus/usb/devices";
const char kImagingClass[] = "06";

QString Attribute(const QDir& device, const QString& name)
{
    QFile file(device.filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Interfaces are the entries "<device>:<configuration>.<interface>" beside the device.
bool HasImagingInterface(const QDir& devices, const QString& device)
{
    for (const QString& name : devices.entryList({device + ":*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (Attribute(QDir(devices.filePath(name)), "bInterfaceClass") == kImagingClass)
            return true;
    }
    return false;
}

QString NodeOf(const QDir& device)
{
    return QString("/dev/bus/usb/%1/%2")
        .arg(Attribute(device, "busnum").toInt(), 3, 10, QChar('0'))
        .arg(Attribute(device, "devnum").toInt(), 3, 10, QChar('0'));
}

} // namespace

std::vector<UsbScanner> FindUsbScanners(const CSaneUdev& udev)
{
    std::vector<UsbScanner> scanners;
    const QDir devices(kUsbDevices);
    for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir device(devices.filePath(name));
        const QString vendor = Attribute(device, "idVendor");
        const QString product = Attribute(device, "idProduct");
        if (vendor.isEmpty() || (!udev.Drives(vendor, product) && !HasImagingInterface(devices, name)))
            continue;
        const QString node = NodeOf(device);
        scanners.push_back({vendor + ":" + product, Attribute(device, "product"), node,
                            access(QFile::encodeName(node).constData(), R_OK | W_OK) == 0});
    }
    return scanners;
}
