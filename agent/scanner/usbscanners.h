#pragma once

#include <QString>
#include <vector>

class CSaneUdev;

// A scanner on the USB bus as sysfs shows it, whether or not a SANE backend found it.
struct UsbScanner {
    QString id;       // "04a9:1909"
    QString product;  // the device's own name, may be empty
    QString node;     // "/dev/bus/usb/001/005"
    bool usable;      // this user may read and write the node
};

// The USB devices that are scanners: one of their interfaces is of the still-imaging class, or
// SANE's hardware table names them.
std::vector<UsbScanner> FindUsbScanners(const CSaneUdev& udev);
