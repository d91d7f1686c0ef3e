#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starts a worker program of the agent with one end of a new socket pair as its
// descriptor `childFd` and none of the caller's other descriptors above it; the caller
// keeps the other end in `channel`. `args` follow the program's name. Returns 0, or the
// error that kept the worker from starting (nothing is left open then).
int SpawnWorker(const std::string& program, const char* name, const std::vector<std::string>& args, int childFd,
                pid_t& pid, int& channel);
