/*
 * Keeps a list of scanners in a JSON file, as an array of objects with name, vendor and model.
 * Save and Load convert the texts with Text and Bytes, which undo each other. Load treats the file
 * as untrusted input: if it is absent, too large or not valid JSON, the result is an empty list,
 * not an error.
 */
#include "devicecache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "zemkologger.h"

namespace {

// A listing is a few devices; anything far larger is not ours.
constexpr qint64 kMaxFileBytes = 1 << 20;
constexpr int kMaxDevices = 256;

// Device texts are bytes; each byte is kept as the character of the same code.
QString Text(const std::string& bytes)
{
    // Latin-1 maps every byte to one character, so byte 0xE9 comes back as 0xE9; decoding as UTF-8
    // would replace invalid sequences and change a device's name.
    return QString::fromLatin1(bytes.data(), int(bytes.size()));
}

std::string Bytes(const QJsonValue& value)
{
    // A missing or non-string value becomes an empty string, which Load checks for.
    return value.toString().toLatin1().toStdString();
}

} // namespace

CDeviceCache::CDeviceCache(std::string path) : m_path(std::move(path)) {}

std::vector<CSaneClient::Device> CDeviceCache::Load() const
{
    std::vector<CSaneClient::Device> devices;
    QFile file(QString::fromStdString(m_path));
    if (!file.open(QIODevice::ReadOnly))
        return devices;
    if (file.size() > kMaxFileBytes) {
        zmkLog(LogFailedStep, "The device cache %s is too large, ignored", m_path.c_str());
        return devices;
    }
    // Text that does not parse, or whose top level is no array, yields an empty array here, and
    // the loop does nothing.
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        CSaneClient::Device device{Bytes(object["name"]), Bytes(object["vendor"]), Bytes(object["model"])};
        // A device needs a name and a model, while the vendor may be empty. Once 256 are held,
        // further entries are skipped.
        if (device.name.empty() || device.model.empty() || int(devices.size()) == kMaxDevices)
            continue;
        devices.push_back(device);
    }
    zmkLog(LogTrace, "%zu devices from the cache %s", devices.size(), m_path.c_str());
    return devices;
}

bool CDeviceCache::Save(const std::vector<CSaneClient::Device>& devices) const
{
    QJsonArray entries;
    for (const CSaneClient::Device& device : devices)
        entries.append(QJsonObject{{"name", Text(device.name)}, {"vendor", Text(device.vendor)}, {"model", Text(device.model)}});
    const QString path = QString::fromStdString(m_path);
    // QSaveFile writes to a temporary file and replaces the target only in commit. The chain below
    // stops at the first failure, so a failed save leaves the earlier cache as it was.
    QSaveFile file(path);
    const bool saved = QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
                       file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
    if (!saved)
        zmkLog(LogFailedStep, "The device cache %s could not be written", m_path.c_str());
    return saved;
}
