#pragma once

#include <cstdint>

// The outcome of a worker command as both sides name it: SANE's own status codes, by the
// same numbers (the worker checks that they match), and one the agent adds for a worker
// that never answered. Only the worker's side knows SANE itself.
enum class ScanStatus : int32_t {
    Good = 0,
    Unsupported = 1,
    Cancelled = 2,
    DeviceBusy = 3,
    Invalid = 4,
    Eof = 5,
    Jammed = 6,
    NoDocs = 7,
    CoverOpen = 8,
    IoError = 9,
    NoMemory = 10,
    AccessDenied = 11,
    // Beyond SANE's codes, within the values its enumeration can hold.
    NoAnswer = 15,
};
