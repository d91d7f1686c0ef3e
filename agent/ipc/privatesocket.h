#pragma once

#include <string>

// Opens a listening Unix-domain stream socket at `path` that only its owner may
// connect to. The mode is given to the socket before bind, so the file never exists
// with a wider one. A file left at the path by an earlier agent is replaced.
// Returns the descriptor (non-blocking, close-on-exec), or -1 with the failure logged.
int ListenPrivately(const std::string& path);
