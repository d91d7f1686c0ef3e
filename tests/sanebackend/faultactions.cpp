/*
 * Carries out the faults configured for one stage of a device's life: ActOnFaults looks them up,
 * sleeps or ends the process itself, and hands a failure back as a status.
 */
#include "faultactions.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace zemkotest {

void Hang(const Fault& fault, const std::atomic<bool>* cancelled)
{
    using std::chrono::milliseconds;
    while (fault.hangMs < 0)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto end = std::chrono::steady_clock::now() + milliseconds(fault.hangMs);
    while (std::chrono::steady_clock::now() < end && !(cancelled && *cancelled))
        std::this_thread::sleep_for(milliseconds(10));
}

void Crash()
{
    // With the default action restored, raise ends the process instead of entering a handler.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    // raise returns if the signal is blocked, and this function must not.
    std::abort();
}

SANE_Status ActOnFaults(const DeviceConfig& device, Stage stage, int frame, const std::atomic<bool>* cancelled)
{
    if (const Fault* hang = device.FindFault(Fault::Kind::Hang, stage, frame))
        Hang(*hang, cancelled);
    if (device.FindFault(Fault::Kind::Crash, stage, frame))
        Crash();
    const Fault* fail = device.FindFault(Fault::Kind::Fail, stage, frame);
    return fail ? fail->status : SANE_STATUS_GOOD;
}

} // namespace zemkotest
