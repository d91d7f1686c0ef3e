#pragma once

#include <string>
#include <vector>

// Where libsane looks for its configuration and which backends its dll backend is told to
// load there. Read the way libsane reads it, so that the agent and the worker see the same.
namespace SaneConfig {

// The folders of SANE_CONFIG_DIR in order, with libsane's own ("." and /etc/sane.d) when the
// variable is unset or ends with a colon.
std::vector<std::string> Dirs();
// The backends named by the first dll.conf and the files of the first dll.d folder found in
// `dirs`, in that order, each once.
std::vector<std::string> ConfiguredBackends(const std::vector<std::string>& dirs);

} // namespace SaneConfig
