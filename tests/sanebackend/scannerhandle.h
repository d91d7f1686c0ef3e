#pragma once

#include <sane/sane.h>

#include <atomic>
#include <memory>
#include <set>

#include "deviceconfig.h"
#include "framerenderer.h"
#include "picturestore.h"
#include "scanneroptions.h"

namespace zemkotest {

// One open device: its options, the feeder's position and the frame being read.
// The feeder is full at open; a start that finds it empty answers SANE_STATUS_NO_DOCS
// and fills it again for the next stack. Frames are counted from open for the faults.
class ScannerHandle
{
public:
    ScannerHandle(const DeviceConfig& device, const PictureStore& pictures);
    ScannerHandle(const ScannerHandle&) = delete;
    ScannerHandle& operator=(const ScannerHandle&) = delete;

    const DeviceConfig& Device() const { return m_device; }
    ScannerOptions& Options() { return m_options; }

    SANE_Status GetParameters(SANE_Parameters* parameters) const;
    SANE_Status Start();
    SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int* length);
    // Safe from another thread while a start or read waits.
    void Cancel() { m_cancelled = true; }

private:
    // The next picture for the chosen source; null when the feeder is empty.
    const PictureSource* NextPicture();
    // Hangs, crashes or fails once the frame reaches a read fault's byte count.
    SANE_Status ActOnReadFaults();
    // How many bytes may be delivered before the next read fault is due.
    size_t BytesBeforeNextFault(size_t wanted) const;

    const DeviceConfig m_device;
    const PictureStore m_pictures;
    ScannerOptions m_options;
    std::unique_ptr<FrameRenderer> m_frame;
    std::set<const Fault*> m_firedReadFaults;
    int m_frameNumber = 0;
    size_t m_nextSheet = 0;
    std::atomic<bool> m_cancelled{false};
};

} // namespace zemkotest
