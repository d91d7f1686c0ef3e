#include "saneudev.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

const char kHardwareTable[] = "/lib/udev/hwdb.d/20-sane.hwdb";
const char kRuleFolder[] = "/lib/udev/rules.d";

// Lines "usb:v04A9p1909*" of the table.
QSet<QString> ReadTable()
{
    QSet<QString> devices;
    QFile table(kHardwareTable);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return devices;
    QTextStream in(&table);
    static const QRegularExpression entry("^(usb:v[0-9A-F]{4}p[0-9A-F]{4})\\*");
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        const QRegularExpressionMatch found = entry.match(line);
        if (found.hasMatch())
            devices.insert(found.captured(1));
    }
    return devices;
}

} // namespace

CSaneUdev CSaneUdev::Load()
{
    CSaneUdev udev;
    udev.m_devices = ReadTable();
    // The rule grants its group access with an ACL ("setfacl -m g:scanner:rw") or as the node's group.
    static const QRegularExpression grant("setfacl -m g:([^:\\s]+):|GROUP=\"([^\"]+)\"");
    const QDir rules(kRuleFolder);
    for (const QString& name : rules.entryList({"*libsane*.rules"}, QDir::Files, QDir::Name)) {
        QFile file(rules.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QRegularExpressionMatch found = grant.match(QString::fromUtf8(file.readAll()));
        if (found.hasMatch()) {
            udev.m_group = found.captured(1).isEmpty() ? found.captured(2) : found.captured(1);
            udev.m_ruleFile = file.fileName();
        }
    }
    return udev;
}

bool CSaneUdev::Drives(const QString& vendor, const QString& product) const
{
    return m_devices.contains(QString("usb:v%1p%2").arg(vendor.toUpper(), product.toUpper()));
}
