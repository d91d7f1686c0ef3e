#pragma once

#include <chrono>
#include <sane/sane.h>

// Ends a SANE frame with sane_cancel once the backend's reader can be cancelled safely.
//
// Backends that read in a thread of their own (every sanei_thread backend in a pthread build,
// the test backend among them) cancel that thread asynchronously. Caught inside malloc or free,
// as it sets a frame up or finishes it, the thread leaves the allocator's lock taken: sane_cancel,
// or any later allocation, then waits for ever. A reader is in the allocator only just after the
// frame's start and just after its last data, so the frame is cancelled no sooner than a moment
// after both; by then the reader has ended or waits in write() for us, where cancelling is safe.
class CSaneFrameEnd {
public:
    static constexpr std::chrono::milliseconds kReaderSettle{100};

    // Called as sane_start is called and as the frame's read loop ends (end of frame, error,
    // stop or the page cap): the two moments the reader may be in the allocator.
    void ReaderActive();
    // Waits for the reader to settle, then calls sane_cancel.
    void Cancel(SANE_Handle device) const;

private:
    std::chrono::steady_clock::time_point m_lastActivity;
};
