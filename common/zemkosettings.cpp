#include "zemkosettings.h"

#include <QRegExp>
#include <QSettings>
#include <stdexcept>

const std::vector<SettingInfo>& SettingsTable()
{
    static const std::vector<SettingInfo> table = {
        {Setting::LogLevel, "log-level", QVariant::Int, 0,
         "1 errors, 2 failed steps, 3 events, 4 trace; absent or 0: no logging"},
        {Setting::LogFile, "log-file", QVariant::String, QVariant(),
         "a log file besides standard output; an existing file is kept and a new one named path plus the time is written"},
        {Setting::ServiceUrl, "service-url", QVariant::String, kDefaultServiceUrl,
         "the fax service endpoint"},
        {Setting::ServiceCaFile, "service-ca-file", QVariant::String, QVariant(),
         "an extra trusted certificate (PEM) for https, e.g. a self-hosted service"},
        {Setting::AllowedOrigins, "allowed-origins", QVariant::StringList, QVariant(),
         "origins whose pages may use the agent (scheme://host[:port], \"*.\" for subdomains, \"file://\" "
         "for local pages); absent: the origin of service-url and its subdomains, under its scheme only"},
        {Setting::SelectedScanner, "selected_scanner", QVariant::String, QVariant(),
         "the remembered scanner model (written by the agent and the plug-in)"},
        {Setting::SelectedDevice, "selected_device", QVariant::String, QVariant(),
         "the device the remembered scanner last scanned with (written by the agent): opened while it is attached, "
         "before another device of that model"},
        {Setting::ScanMode, "scan_mode", QVariant::Int, static_cast<int>(ScanMode::Ask),
         "1 (ask for the scanner) or 5 (use the remembered one)"},
        {Setting::ScanSources, "scan_sources", QVariant::Map, QVariant(),
         "the source (flatbed, document feeder) last used with each scanner model"},
        {Setting::SkipBlankPages, "skip-blank-pages", QVariant::Bool, true,
         "blank sheets of feeder and duplex stacks are left out (true) or sent as read (false)"},
        {Setting::Deskew, "deskew", QVariant::Bool, true,
         "crooked pages of feeder and duplex stacks are straightened (true) or sent as read (false)"},
        {Setting::RotateUpright, "rotate-upright", QVariant::Bool, true,
         "pages of feeder and duplex stacks fed the wrong way round are turned so that their text stands "
         "upright (true) or sent as read (false)"},
        {Setting::DarkenFaintText, "darken-faint-text", QVariant::Bool, true,
         "faint ink and tinted paper of feeder and duplex stacks are made legible in one bit per pixel (true) "
         "or sent as read (false)"},
        {Setting::DebugApiKey, "debug-api-key", QVariant::String, QVariant(),
         "the developer window's \"Test soap\" upload: API key"},
        {Setting::DebugImage, "debug-image", QVariant::String, QVariant(),
         "the developer window's \"Test soap\" upload: image file"},
        {Setting::DebugMessageId, "debug-message-id", QVariant::Int, 3640,
         "the developer window's \"Test soap\" upload: message number"},
    };
    return table;
}

const SettingInfo& InfoOf(Setting setting)
{
    for (const SettingInfo& info : SettingsTable()) {
        if (info.setting == setting)
            return info;
    }
    throw std::logic_error("setting missing from the settings table");
}

std::unique_ptr<QSettings> OpenSettings()
{
    return std::make_unique<QSettings>(QString::fromLatin1(kSettingsOrganization),
                                       QString::fromLatin1(kSettingsApplication));
}

QVariant ReadSetting(Setting setting)
{
    return ReadSetting(*OpenSettings(), setting);
}

QVariant ReadSetting(const QSettings& settings, Setting setting)
{
    const SettingInfo& info = InfoOf(setting);
    QVariant value = settings.value(QString::fromLatin1(info.key));
    if (!value.isValid())
        return info.defaultValue;
    // A stored value that does not convert reads as the type's empty value (0 for numbers).
    value.convert(info.type);
    return value;
}

QString ReadTextSetting(Setting setting)
{
    return ReadSetting(setting).toString().trimmed();
}

QStringList ReadListSetting(Setting setting)
{
    QStringList items;
    for (const QString& item : ReadSetting(setting).toStringList())
        items += item.split(QRegExp(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    return items;
}

void WriteSetting(Setting setting, const QVariant& value)
{
    OpenSettings()->setValue(QString::fromLatin1(InfoOf(setting).key), value);
}

int32_t ReadScanMode()
{
    return ReadSetting(Setting::ScanMode).toInt();
}

void WriteScanMode(int32_t mode)
{
    auto settings = OpenSettings();
    if (mode == static_cast<int32_t>(ScanMode::Ask)) {
        settings->remove(QString::fromLatin1(InfoOf(Setting::SelectedScanner).key));
        settings->remove(QString::fromLatin1(InfoOf(Setting::SelectedDevice).key));
    }
    settings->setValue(QString::fromLatin1(InfoOf(Setting::ScanMode).key), mode);
}

void RememberScanner(const QString& model, const QString& device)
{
    auto settings = OpenSettings();
    settings->setValue(QString::fromLatin1(InfoOf(Setting::SelectedScanner).key), model);
    if (device.isEmpty())
        settings->remove(QString::fromLatin1(InfoOf(Setting::SelectedDevice).key));
    else
        settings->setValue(QString::fromLatin1(InfoOf(Setting::SelectedDevice).key), device);
    settings->setValue(QString::fromLatin1(InfoOf(Setting::ScanMode).key), static_cast<int>(ScanMode::Remembered));
}
