#pragma once

#include <sane/sane.h>

#include <string>
#include <vector>

namespace zemkotest {

// Where in a device's life a fault strikes.
enum class Stage { List, Open, Start, Read, Close };

// One misbehaviour: a hang (seconds, or for ever), a failure with a status, or a crash.
struct Fault {
    enum class Kind { Hang, Fail, Crash };
    Kind kind = Kind::Hang;
    Stage stage = Stage::Open;
    int hangMs = 0;  // negative: for ever
    SANE_Status status = SANE_STATUS_IO_ERROR;
    long afterBytes = 0;  // read faults: once this much of the frame has been delivered
    int frame = 0;        // start and read faults: only in this frame since open (1-based), 0 for all
};

// One picture: a file (PNG, JPEG, PNM; gray or colour), or a white page when `path` is empty.
struct PictureSource {
    std::string path;
};

// One device as the configuration file declares it.
struct DeviceConfig {
    std::string name;
    std::string vendor = "Zemko";
    std::string model = "Test Scanner";
    std::string type = "flatbed scanner";
    int listingDelayMs = 0;
    int pictureDpi = 150;
    std::vector<int> resolutions = {75, 150, 300, 600};
    bool hasFlatbed = false;
    PictureSource flatbed;
    bool hasFeeder = false;
    std::vector<PictureSource> sheets;  // with `duplex`: front, back, front, back...
    bool duplex = false;
    // The source option's values.
    std::string flatbedSource = "Flatbed";
    std::string feederSource = "ADF";
    std::string duplexSource = "ADF Duplex";
    bool grayByDefault = false;
    std::string claimFile;  // empty: the device is claimed within one process only
    int oversizeBytes = 0;  // 0: word options have the size of one word
    std::vector<Fault> faults;

    // The first fault of this kind and stage that applies to `frame`, or null.
    const Fault* FindFault(Fault::Kind kind, Stage stage, int frame) const;
};

// Reads zemkotest.conf from the first folder of SANE_CONFIG_DIR that has one (then /etc/sane.d).
// Lines that cannot be read are reported on standard error and skipped.
std::vector<DeviceConfig> LoadDeviceConfigs();

// Parses configuration text; `origin` names it in error messages.
std::vector<DeviceConfig> ParseDeviceConfigs(const std::string& text, const std::string& origin);

} // namespace zemkotest
