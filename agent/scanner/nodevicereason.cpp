#include "nodevicereason.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "saneconfig.h"
#include "saneudev.h"
#include "usbscanners.h"

namespace {

// The backends that find driverless (eSCL, WSD) scanners on the network.
const char* const kDriverlessBackends[] = {"airscan", "escl"};

QString Text(const char* text)
{
    return QCoreApplication::translate("NoDeviceReason", text);
}

QStringList UnusableScanners()
{
    QStringList lines;
    const CSaneUdev udev = CSaneUdev::Load();
    for (const UsbScanner& scanner : FindUsbScanners(udev)) {
        if (scanner.usable)
            continue;
        const QString name = scanner.product.isEmpty() ? scanner.id : scanner.product + " (" + scanner.id + ")";
        QString line = Text("Сканер USB %1 подключён, но у вас нет доступа к %2: добавьте себя в группу «%3» "
                            "(sudo adduser $USER %3) и войдите в систему заново")
                           .arg(name, scanner.node, udev.Group());
        if (!udev.RuleFile().isEmpty())
            line += Text("; доступ этой группе даёт правило udev %1").arg(udev.RuleFile());
        lines << line + ".";
    }
    return lines;
}

bool Installed(const std::string& backend)
{
    return QFileInfo::exists(QString(ZEMKO_SANE_BACKEND_DIR "/libsane-%1.so.1").arg(QString::fromStdString(backend)));
}

QStringList ConfigurationGaps()
{
    const std::vector<std::string> dirs = SaneConfig::Dirs();
    const std::vector<std::string> backends = SaneConfig::ConfiguredBackends(dirs);
    if (backends.empty())
        return {Text("Не включён ни один модуль SANE: файл dll.conf пуст или его нет; "
                     "переустановите пакет libsane1 (sudo apt install --reinstall libsane1).")};
    QString installed;
    for (const char* backend : kDriverlessBackends) {
        const bool configured = std::find(backends.begin(), backends.end(), backend) != backends.end();
        if (configured && Installed(backend))
            return {};
        if (installed.isEmpty() && Installed(backend))
            installed = backend;
    }
    if (!installed.isEmpty())
        return {Text("Модуль SANE «%1» для сетевых сканеров без драйвера установлен, но не включён: впишите его имя "
                     "в файл dll.conf (обычно /etc/sane.d/dll.conf).")
                    .arg(installed)};
    return {Text("Не установлен модуль SANE для сетевых сканеров без драйвера: установите пакет sane-airscan "
                 "(sudo apt install sane-airscan).")};
}

} // namespace

QStringList NoDeviceReasons()
{
    QStringList lines = UnusableScanners() + ConfigurationGaps();
    if (lines.isEmpty())
        lines << Text("Сканеры не найдены. Проверьте, что сканер включён и подключён; какие сканеры видит SANE, "
                      "покажет команда scanimage -L.");
    return lines;
}
