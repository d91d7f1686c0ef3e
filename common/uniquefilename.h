#pragma once

#include <string>

// A file name in `folder` that no other stage uses: seconds, microseconds and a
// random number, then `extension` (with its dot, or empty).
std::string UniqueFileName(const std::string& folder, const std::string& extension);
