#pragma once

#include <string>
#include <vector>

#include "saneclient.h"

// The last device listing on disk. Network backends may take many seconds to list, so a
// scan or a choice after a restart starts from this copy while a fresh listing runs.
class CDeviceCache
{
public:
    explicit CDeviceCache(std::string path);

    // The devices saved last; empty when there is no copy or it cannot be read.
    std::vector<CSaneClient::Device> Load() const;
    // Replaces the copy as a whole, never leaving a half-written one.
    bool Save(const std::vector<CSaneClient::Device>& devices) const;

private:
    const std::string m_path;
};
