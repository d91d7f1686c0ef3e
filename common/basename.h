#pragma once

#include <string>

// The part of `path` after its last slash; the whole of it when it has none.
std::string BaseName(const std::string& path);
