#pragma once

#include <string>
#include <vector>

// Where the plug-in looks for its agent, in order: the shared socket in /tmp, then
// the per-user socket in $XDG_RUNTIME_DIR, where the agent listens when another
// user's agent holds the shared one.
std::vector<std::string> AgentSocketPaths();
