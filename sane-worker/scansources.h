#pragma once

#include <string>
#include <vector>

// The paper sources a device offers through its SANE "source" option, and
// which of them feed sheets one after another.
struct CScanSources {
    std::vector<std::string> names;
    std::string current;

    // Backends name their feeders "Automatic Document Feeder", "ADF", "ADF Duplex", "Duplex", ...;
    // a duplex feeder's sheets come front, back, front, back...
    static bool IsFeeder(const std::string& name);
    bool Offers(const std::string& name) const;
};
