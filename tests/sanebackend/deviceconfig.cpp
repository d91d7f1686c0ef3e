#include "deviceconfig.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace zemkotest {

namespace {

const std::map<std::string, Stage> kStages = {{"list", Stage::List},
                                              {"open", Stage::Open},
                                              {"start", Stage::Start},
                                              {"read", Stage::Read},
                                              {"close", Stage::Close}};

const std::map<std::string, SANE_Status> kStatuses = {
    {"io-error", SANE_STATUS_IO_ERROR},   {"busy", SANE_STATUS_DEVICE_BUSY}, {"jammed", SANE_STATUS_JAMMED},
    {"no-docs", SANE_STATUS_NO_DOCS},     {"cover-open", SANE_STATUS_COVER_OPEN},
    {"inval", SANE_STATUS_INVAL},         {"no-mem", SANE_STATUS_NO_MEM},
    {"denied", SANE_STATUS_ACCESS_DENIED}};

bool ReadInt(std::istream& in, int& value)
{
    return static_cast<bool>(in >> value) && value >= 0;
}

// The rest of the line without its leading blanks: a path may contain spaces.
std::string RestOfLine(std::istream& in)
{
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

PictureSource ReadPicture(std::istream& in)
{
    const std::string path = RestOfLine(in);
    return PictureSource{path == "blank" ? std::string() : path};
}

// "[after BYTES] [frame N]" in any order.
bool ReadFaultQualifiers(std::istream& in, Fault& fault)
{
    for (std::string word; in >> word;) {
        if (word == "after") {
            if (!(in >> fault.afterBytes) || fault.afterBytes < 0)
                return false;
        } else if (word == "frame") {
            if (!ReadInt(in, fault.frame))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ReadStage(std::istream& in, Fault& fault)
{
    std::string stage;
    in >> stage;
    const auto found = kStages.find(stage);
    if (found == kStages.end())
        return false;
    fault.stage = found->second;
    return true;
}

bool ReadHang(std::istream& in, Fault& fault)
{
    fault.kind = Fault::Kind::Hang;
    std::string duration;
    if (!ReadStage(in, fault) || !(in >> duration))
        return false;
    if (duration == "forever") {
        fault.hangMs = -1;
    } else {
        char* end = nullptr;
        const double seconds = std::strtod(duration.c_str(), &end);
        if (*end != '\0' || seconds < 0)
            return false;
        fault.hangMs = static_cast<int>(seconds * 1000);
    }
    return ReadFaultQualifiers(in, fault);
}

bool ReadFail(std::istream& in, Fault& fault)
{
    fault.kind = Fault::Kind::Fail;
    std::string status;
    if (!ReadStage(in, fault) || !(in >> status))
        return false;
    const auto found = kStatuses.find(status);
    if (found == kStatuses.end())
        return false;
    fault.status = found->second;
    return ReadFaultQualifiers(in, fault);
}

bool ReadCrash(std::istream& in, Fault& fault)
{
    fault.kind = Fault::Kind::Crash;
    return ReadStage(in, fault) && ReadFaultQualifiers(in, fault);
}

bool ReadResolutions(std::istream& in, std::vector<int>& resolutions)
{
    resolutions.clear();
    for (int dpi; in >> dpi;) {
        if (dpi <= 0)
            return false;
        resolutions.push_back(dpi);
    }
    return !resolutions.empty() && in.eof();
}

bool ReadSheets(std::istream& in, DeviceConfig& device)
{
    int count = 0;
    if (!ReadInt(in, count))
        return false;
    device.hasFeeder = true;
    device.sheets.insert(device.sheets.end(), count, ReadPicture(in));
    return true;
}

bool ReadMode(std::istream& in, DeviceConfig& device)
{
    const std::string mode = RestOfLine(in);
    device.grayByDefault = mode == "Gray";
    return mode == "Gray" || mode == "Color";
}

bool ReadFaultKey(const std::string& key, std::istream& in, DeviceConfig& device)
{
    Fault fault;
    const bool read = key == "hang" ? ReadHang(in, fault) : key == "fail" ? ReadFail(in, fault) : ReadCrash(in, fault);
    if (read)
        device.faults.push_back(fault);
    return read;
}

// One key of a device's block; false when the line is not understood.
bool ReadDeviceKey(const std::string& key, std::istream& in, DeviceConfig& device)
{
    if (key == "vendor")
        device.vendor = RestOfLine(in);
    else if (key == "model")
        device.model = RestOfLine(in);
    else if (key == "type")
        device.type = RestOfLine(in);
    else if (key == "listing-delay")
        return ReadInt(in, device.listingDelayMs);
    else if (key == "dpi")
        return ReadInt(in, device.pictureDpi) && device.pictureDpi > 0;
    else if (key == "resolutions")
        return ReadResolutions(in, device.resolutions);
    else if (key == "flatbed")
        device.flatbed = ReadPicture(in);
    else if (key == "feeder")
        device.hasFeeder = true;
    else if (key == "sheet")
        device.sheets.push_back(ReadPicture(in));
    else if (key == "sheets")
        return ReadSheets(in, device);
    else if (key == "duplex")
        device.duplex = true;
    else if (key == "flatbed-source")
        device.flatbedSource = RestOfLine(in);
    else if (key == "feeder-source")
        device.feederSource = RestOfLine(in);
    else if (key == "duplex-source")
        device.duplexSource = RestOfLine(in);
    else if (key == "mode")
        return ReadMode(in, device);
    else if (key == "claim")
        device.claimFile = RestOfLine(in);
    else if (key == "oversize")
        return ReadInt(in, device.oversizeBytes);
    else if (key == "hang" || key == "fail" || key == "crash")
        return ReadFaultKey(key, in, device);
    else
        return false;
    device.hasFlatbed = device.hasFlatbed || key == "flatbed";
    device.hasFeeder = device.hasFeeder || key == "sheet";
    return true;
}

// A device without any picture source scans a white page on its flatbed.
void Complete(DeviceConfig& device)
{
    if (!device.hasFlatbed && !device.hasFeeder)
        device.hasFlatbed = true;
    if (device.duplex && device.sheets.size() % 2 == 1)
        device.sheets.push_back(PictureSource{});
}

} // namespace

const Fault* DeviceConfig::FindFault(Fault::Kind kind, Stage stage, int frameNumber) const
{
    for (const Fault& fault : faults) {
        if (fault.kind == kind && fault.stage == stage && (fault.frame == 0 || fault.frame == frameNumber))
            return &fault;
    }
    return nullptr;
}

std::vector<DeviceConfig> ParseDeviceConfigs(const std::string& text, const std::string& origin)
{
    std::vector<DeviceConfig> devices;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::istringstream in(line);
        std::string key;
        if (!(in >> key) || key[0] == '#')
            continue;
        bool understood = false;
        if (key == "device") {
            devices.emplace_back();
            devices.back().name = RestOfLine(in);
            understood = !devices.back().name.empty();
        } else {
            understood = !devices.empty() && ReadDeviceKey(key, in, devices.back());
        }
        if (!understood)
            std::fprintf(stderr, "zemkotest: %s:%d: ignored: %s\n", origin.c_str(), number, line.c_str());
    }
    for (DeviceConfig& device : devices)
        Complete(device);
    return devices;
}

std::vector<DeviceConfig> LoadDeviceConfigs()
{
    const char* configured = std::getenv("SANE_CONFIG_DIR");
    std::istringstream folders(std::string(configured ? configured : "") + ":/etc/sane.d");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty())
            continue;
        const std::string path = folder + "/zemkotest.conf";
        std::ifstream file(path);
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            return ParseDeviceConfigs(text.str(), path);
        }
    }
    return {};
}

} // namespace zemkotest
