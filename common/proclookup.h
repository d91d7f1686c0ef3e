#pragma once

#include <string>

// Finds the first process of our own user (in /proc listing order) whose program base name
// (argv[0] after its last slash) equals `name` exactly. Returns its pid or -1.
// With `skipOwnProcess` the caller's own process never matches.
int FindProcIdByName(const std::string& name, bool skipOwnProcess);

// The agent's lookup: its own process is never returned.
int GetProcIdByName(std::string name);
