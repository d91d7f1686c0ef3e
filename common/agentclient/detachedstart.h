#pragma once

#include <string>

// Starts the program at `path` in a session of its own, as a grandchild that init
// adopts, so that no caller has to reap it. Returns once the program has been
// executed: false (with errno set) when it could not be. Safe in a process with
// many threads: after fork() the children make system calls only, never touching
// a lock another thread may have held at the fork (an allocator's, say).
bool StartDetached(const std::string& path);
