// The zemkotest SANE backend: scanners for the tests, described by zemkotest.conf in the
// first folder of SANE_CONFIG_DIR. Loaded by libsane's dll backend when dll.conf names
// "zemkotest" and LD_LIBRARY_PATH holds the folder of libsane-zemkotest.so.1; never installed.
//
// The file holds blocks of lines, one per device; '#' starts a comment line.
//
//   device NAME              a new device, listed as "zemkotest:NAME"
//   vendor TEXT              default "Zemko"
//   model TEXT               default "Test Scanner"
//   type TEXT                default "flatbed scanner"
//   listing-delay MS         every listing waits this long for this device (delays add up)
//   dpi N                    the resolution the pictures are taken to have (default 150)
//   resolutions N N ...      the resolution option's values (default 75 150 300 600)
//   mode Color|Gray          the mode option's default (default Color)
//   flatbed FILE|blank       the platen's picture; offers the source "Flatbed"
//   feeder                   offers the source "ADF", even with no sheet (an empty feeder)
//   sheet FILE|blank         one more sheet in the feeder; offers "ADF"
//   sheets COUNT FILE|blank  COUNT more sheets of one picture
//   duplex                   the sheets are front, back, front, back... (an odd last front gets
//                            a blank back); offers "ADF Duplex", and "ADF" scans the fronts
//   flatbed-source NAME      the source option's values for the flatbed, the feeder and
//   feeder-source NAME       both sides ("Flatbed", "ADF", "ADF Duplex")
//   duplex-source NAME
//   claim FILE               an open also locks FILE (made when missing) until the close or the
//                            process's end, as a USB device is claimed: an open meanwhile from
//                            another process is busy
//   oversize BYTES           the option count and every integer or fixed option declare BYTES
//                            as their size, and get and set read or write all of them
//   hang STAGE SECONDS|forever [after BYTES] [frame N]
//   fail STAGE STATUS [after BYTES] [frame N]
//   crash STAGE [after BYTES] [frame N]
//
// FILE is a path (the rest of the line) to a PNG, JPEG or PNM picture, gray or colour; "blank"
// is a white page as large as the device's largest picture (210 x 297 mm when it has none).
// A device with neither flatbed nor feeder has a blank flatbed. A picture that cannot be read
// makes the open fail with SANE_STATUS_IO_ERROR; a line that cannot be read is reported on
// standard error and skipped.
//
// STAGE is list (sane_get_devices), open, start, read or close. A timed hang in start or read
// ends early when the scan is cancelled (the call then answers SANE_STATUS_CANCELLED); one for
// ever never ends.
// "after BYTES" (read only) strikes once the frame has delivered that many bytes, at most once
// a frame; "frame N" only in the N-th sane_start since the device was opened. A crash raises
// SIGSEGV with the default action. STATUS is io-error, busy, jammed, no-docs, cover-open,
// inval, no-mem or denied.
//
// Frames are 8-bit RGB or gray lines without padding: the part of the scan area (tl-x, tl-y,
// br-x, br-y in mm) the picture covers, resampled to the resolution. The feeder is full at
// open; a start that finds it empty answers SANE_STATUS_NO_DOCS and the next start begins the
// stack again. A device is busy (SANE_STATUS_DEVICE_BUSY) from its open until its close ends.
// The configuration is read again at every listing and open.

#include <sane/sane.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "deviceconfig.h"
#include "faultactions.h"
#include "picturestore.h"
#include "scannerhandle.h"

using zemkotest::DeviceConfig;
using zemkotest::ScannerHandle;
using zemkotest::Stage;

namespace {

struct Backend {
    std::mutex lock;
    std::vector<DeviceConfig> listed;
    std::vector<SANE_Device> devices;
    std::vector<const SANE_Device*> deviceList{nullptr};
    // The open devices, each with the descriptor of its claim file (-1 when it has none).
    std::map<std::string, int> open;
};

Backend& TheBackend()
{
    static Backend backend;
    return backend;
}

const DeviceConfig* FindDevice(const std::vector<DeviceConfig>& devices, const std::string& name)
{
    for (const DeviceConfig& device : devices) {
        if (name.empty() || device.name == name)
            return &device;
    }
    return nullptr;
}

ScannerHandle* AsScanner(SANE_Handle handle)
{
    return static_cast<ScannerHandle*>(handle);
}

// The claim file of a device, locked as a USB device is claimed: by one process at a time,
// released when it closes the device or ends. -1 when another process holds it.
int LockClaimFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Claims the device for one handle; false when it is open already, here or elsewhere.
bool Claim(const DeviceConfig& device)
{
    Backend& backend = TheBackend();
    std::lock_guard<std::mutex> guard(backend.lock);
    if (backend.open.count(device.name))
        return false;
    const int fd = device.claimFile.empty() ? -1 : LockClaimFile(device.claimFile);
    if (!device.claimFile.empty() && fd < 0)
        return false;
    backend.open[device.name] = fd;
    return true;
}

void Release(const std::string& name)
{
    Backend& backend = TheBackend();
    std::lock_guard<std::mutex> guard(backend.lock);
    const auto found = backend.open.find(name);
    if (found == backend.open.end())
        return;
    if (found->second >= 0)
        close(found->second);
    backend.open.erase(found);
}

} // namespace

// The library hides everything else.
#define ZEMKOTEST_EXPORT __attribute__((visibility("default")))

extern "C" {

ZEMKOTEST_EXPORT SANE_Status sane_zemkotest_init(SANE_Int* version, SANE_Auth_Callback)
{
    if (version)
        *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, 1);
    return SANE_STATUS_GOOD;
}

ZEMKOTEST_EXPORT void sane_zemkotest_exit()
{
    Backend& backend = TheBackend();
    std::lock_guard<std::mutex> guard(backend.lock);
    backend.deviceList = {nullptr};
    backend.devices.clear();
    backend.listed.clear();
}

ZEMKOTEST_EXPORT SANE_Status sane_zemkotest_get_devices(const SANE_Device*** list, SANE_Bool)
{
    std::vector<DeviceConfig> configs = zemkotest::LoadDeviceConfigs();
    int delayMs = 0;
    for (const DeviceConfig& device : configs)
        delayMs += device.listingDelayMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    for (const DeviceConfig& device : configs) {
        const SANE_Status status = zemkotest::ActOnFaults(device, Stage::List, 0, nullptr);
        if (status != SANE_STATUS_GOOD)
            return status;
    }

    Backend& backend = TheBackend();
    std::lock_guard<std::mutex> guard(backend.lock);
    backend.listed = std::move(configs);
    backend.devices.clear();
    for (const DeviceConfig& device : backend.listed)
        backend.devices.push_back(
            {device.name.c_str(), device.vendor.c_str(), device.model.c_str(), device.type.c_str()});
    backend.deviceList.clear();
    for (const SANE_Device& device : backend.devices)
        backend.deviceList.push_back(&device);
    backend.deviceList.push_back(nullptr);
    *list = backend.deviceList.data();
    return SANE_STATUS_GOOD;
}

ZEMKOTEST_EXPORT SANE_Status sane_zemkotest_open(SANE_String_Const name, SANE_Handle* handle)
{
    const std::vector<DeviceConfig> configs = zemkotest::LoadDeviceConfigs();
    const DeviceConfig* device = FindDevice(configs, name ? name : "");
    if (!device || !handle)
        return SANE_STATUS_INVAL;
    const SANE_Status status = zemkotest::ActOnFaults(*device, Stage::Open, 0, nullptr);
    if (status != SANE_STATUS_GOOD)
        return status;
    zemkotest::PictureStore pictures;
    if (!pictures.Load(*device))
        return SANE_STATUS_IO_ERROR;
    if (!Claim(*device))
        return SANE_STATUS_DEVICE_BUSY;
    *handle = new ScannerHandle(*device, pictures);
    return SANE_STATUS_GOOD;
}

ZEMKOTEST_EXPORT void sane_zemkotest_close(SANE_Handle handle)
{
    std::unique_ptr<ScannerHandle> scanner(AsScanner(handle));
    scanner->Cancel();
    zemkotest::ActOnFaults(scanner->Device(), Stage::Close, 0, nullptr);
    Release(scanner->Device().name);
}

ZEMKOTEST_EXPORT const SANE_Option_Descriptor* sane_zemkotest_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    return AsScanner(handle)->Options().Descriptor(option);
}

ZEMKOTEST_EXPORT SANE_Status sane_zemkotest_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                                           void* value, SANE_Int* info)
{
    return AsScanner(handle)->Options().Control(option, action, value, info);
}

ZEMKOTEST_EXPORT SANE_Status sane_zemkotest_get_parameters(SANE_Handle handle, SANE_Parameters* parameters)
{
    return AsScanner(handle)->GetParameters(parameters);
}

ZEMKOTEST_EXPORT SANE_Status sane_zemkotest_start(SANE_Handle handle)
{
    return AsScanner(handle)->Start();
}

ZEMKOTEST_EXPORT SANE_Status sane_zemkotest_read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength,
                                                 SANE_Int* length)
{
    return AsScanner(handle)->Read(data, maxLength, length);
}

ZEMKOTEST_EXPORT void sane_zemkotest_cancel(SANE_Handle handle)
{
    AsScanner(handle)->Cancel();
}

ZEMKOTEST_EXPORT SANE_Status sane_zemkotest_set_io_mode(SANE_Handle, SANE_Bool nonBlocking)
{
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

ZEMKOTEST_EXPORT SANE_Status sane_zemkotest_get_select_fd(SANE_Handle, SANE_Int*)
{
    return SANE_STATUS_UNSUPPORTED;
}

} // extern "C"
