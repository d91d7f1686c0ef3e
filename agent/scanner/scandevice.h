#pragma once

#include <string>

// One device as the scan flow knows it: the model the user sees and remembers, and the
// name the worker opens it by.
struct ScanDevice {
    std::string model;
    std::string name;

    bool Empty() const { return name.empty(); }
    bool operator==(const ScanDevice& other) const { return model == other.model && name == other.name; }
};
