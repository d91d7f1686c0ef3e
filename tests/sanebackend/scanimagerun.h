#pragma once

#include <string>
#include <vector>

#include "saneconfigdir.h"

// One run of scanimage against a test configuration: its exit, output and duration.
struct ScanimageRun {
    bool ended = false;  // false: still running at the deadline, then killed
    int exitCode = -1;
    int signal = 0;  // the signal that ended it, or 0
    std::string output;
    long elapsedMs = 0;
};

// Runs scanimage with `args` in `sane`'s configuration for at most `timeoutMs`.
ScanimageRun RunScanimage(const SaneConfigDir& sane, const std::vector<std::string>& args, int timeoutMs = 30000);
