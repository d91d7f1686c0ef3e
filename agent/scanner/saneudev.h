#pragma once

#include <QSet>
#include <QString>

// What SANE's own package tells udev about scanners: the USB devices its backends drive (its
// hardware table) and the group its rule gives access to their device nodes.
class CSaneUdev
{
public:
    // Reads the files Debian's libsane1 installs; empty when they are missing.
    static CSaneUdev Load();

    // `vendor` and `product` as sysfs gives them, four hex digits each.
    bool Drives(const QString& vendor, const QString& product) const;
    // The group the rule lets use a scanner's device node; "scanner" when no rule says.
    QString Group() const { return m_group; }
    // The rule file that gives that access, for the user's eyes.
    QString RuleFile() const { return m_ruleFile; }

private:
    QSet<QString> m_devices;  // "usb:vVVVVpPPPP", upper case
    QString m_group = "scanner";
    QString m_ruleFile;
};
