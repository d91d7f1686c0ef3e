#pragma once

#include <sane/sane.h>
#include <string>
#include <vector>

// The paper sources a device offers through its SANE "source" option, and
// which of them feed sheets one after another.
struct CScanSources {
    std::vector<std::string> names;
    std::string current;

    // Empty when the option is missing, inactive, read-only or not a list of texts.
    static CScanSources Read(SANE_Handle handle, int option);
    // Backends name their feeders "Automatic Document Feeder", "ADF", "ADF Duplex", "Duplex", ...;
    // a duplex feeder's sheets come front, back, front, back...
    static bool IsFeeder(const std::string& name);
    bool Offers(const std::string& name) const;
};
