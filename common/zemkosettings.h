#pragma once

// The settings store both deliverables share (organization "zemko", application
// "agent"): every key with its type, default and meaning, declared once in the table
// of zemkosettings.cpp. The store is read afresh on every access.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "wirecodes.h"

class QSettings;

enum class Setting {
    LogLevel,
    LogFile,
    ServiceUrl,
    ServiceCaFile,
    AllowedOrigins,
    SelectedScanner,
    SelectedDevice,
    ScanMode,
    ScanSources,
    SkipBlankPages,
    Deskew,
    RotateUpright,
    DarkenFaintText,
    DebugApiKey,
    DebugImage,
    DebugMessageId,
};

struct SettingInfo {
    Setting setting;
    const char* key;
    QVariant::Type type;
    QVariant defaultValue;  // invalid: no default
    const char* meaning;
};

constexpr const char* kDefaultServiceUrl = "http://zemko.example.com/services/zemkoplugin";
constexpr const char* kSettingsOrganization = "zemko";
constexpr const char* kSettingsApplication = "agent";

const std::vector<SettingInfo>& SettingsTable();
const SettingInfo& InfoOf(Setting setting);

// The shared store under its own name, so that a host program's identity (the
// browser's, for the plug-in) stays untouched.
std::unique_ptr<QSettings> OpenSettings();

// The stored value converted to the setting's type (its empty value when it does not
// convert), else the table's default.
QVariant ReadSetting(Setting setting);
// The same from an open store: several keys read from one store come from one version of it.
QVariant ReadSetting(const QSettings& settings, Setting setting);
QString ReadTextSetting(Setting setting);  // trimmed
// A list: an INI list ("a, b") or one text with items between commas or spaces.
QStringList ReadListSetting(Setting setting);
void WriteSetting(Setting setting, const QVariant& value);

// The scan mode and the remembered scanner, kept consistent with each other.
int32_t ReadScanMode();
void WriteScanMode(int32_t mode);  // Ask also forgets the remembered scanner
// Also the device it was scanned with, preferred to others of its model while attached; switches to Remembered.
void RememberScanner(const QString& model, const QString& device = QString());
