#pragma once

#include <chrono>
#include <sane/sane.h>

// Ends a SANE frame with sane_cancel once the backend's reader can be cancelled safely.
//
// Backends that read in a thread of their own (every sanei_thread backend in a pthread build,
// the test backend among them) cancel that thread asynchronously. Caught inside malloc, free or
// its own exit, as it sets a frame up or finishes it, the thread dies holding a lock of the C
// library: sane_cancel, or a later allocation or exit, then waits for ever. So a frame is
// cancelled once the reader has gone, or, if it is still there after a while, once it has had
// that while to reach a write() that waits for us, where cancelling is safe.
class CSaneFrameEnd {
public:
    static constexpr std::chrono::milliseconds kReaderSettle{100};
    static constexpr std::chrono::milliseconds kReaderExitWait{1000};

    // Called just before sane_start.
    void Starting();
    // Called as the frame's read loop ends (end of frame, error, stop or the page cap).
    void ReadingEnded();
    // Waits for the reader to end or settle, then calls sane_cancel.
    void Cancel(SANE_Handle device) const;

private:
    std::chrono::steady_clock::time_point m_lastActivity;
    // The process's threads before the frame's reader could have started.
    int m_threadsBefore = 0;
};
