#pragma once

#include <string>
#include <vector>

#include "backendgroup.h"

// Makes libsane, initialised while this object lives, load only the group's backends: a private
// folder holding only a dll.conf (and an empty dll.d) goes ahead of the configuration's own
// folders in SANE_CONFIG_DIR, where the backends still find their own files. libsane's dll
// backend reads dll.conf in sane_init, so the folder goes away with this object, right after.
class CBackendSelection
{
public:
    explicit CBackendSelection(BackendGroup group);
    ~CBackendSelection();
    CBackendSelection(const CBackendSelection&) = delete;
    CBackendSelection& operator=(const CBackendSelection&) = delete;

private:
    bool WriteFolder(const std::vector<std::string>& backends);

    std::string m_dir;
};
