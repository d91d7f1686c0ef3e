#include "devicecache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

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

// The entries of as many devices as the loader will take back; a device that would not fit
// is left out, the others are kept.
QByteArray Serialized(const std::vector<CSaneClient::Device>& devices)
{
    QJsonArray entries;
    qint64 size = 2;
    for (const CSaneClient::Device& device : devices) {
        const QJsonObject entry{
            {"name", Text(device.name)}, {"vendor", Text(device.vendor)}, {"model", Text(device.model)}};
        // Without the brackets of its own array, with the comma before it.
        const qint64 added =
            QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact).size() - 2 + (entries.isEmpty() ? 0 : 1);
        if (entries.size() == kMaxDevices || size + added > kMaxFileBytes) {
            zmkLog(LogFailedStep, "The device %s is left out of the device cache", device.name.substr(0, 64).c_str());
            continue;
        }
        entries.append(entry);
        size += added;
    }
    return QJsonDocument(entries).toJson(QJsonDocument::Compact);
}

// The cache says which scanners this user has: its folder and file are the user's alone.
bool MakePrivateFolder(const QString& folder)
{
    return QDir().mkpath(folder) &&
           QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
    const QString path = QString::fromStdString(m_path);
    QSaveFile file(path);
    const bool saved = MakePrivateFolder(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
                       fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0 && file.write(Serialized(devices)) >= 0 &&
                       file.commit();
    if (!saved)
        zmkLog(LogFailedStep, "The device cache %s could not be written", m_path.c_str());
    return saved;
}
