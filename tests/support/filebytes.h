#pragma once

#include <string>
#include <vector>

// Whole files as bytes, for tests that feed the agent's in-memory encoders.
// Empty when the file cannot be read.
std::vector<unsigned char> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
