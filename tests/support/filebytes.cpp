/*
 * Moves whole files between disk and memory in single binary transfers.
 */
#include "filebytes.h"

#include <fstream>
#include <algorithm>

std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    // In one read of the file's size: byte-wise stream iterators cost more than decoding a page.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return {};
    // The file was opened at its end, so tellg() is its size; a failed query gives -1, which
    // becomes 0.
    std::vector<unsigned char> bytes(static_cast<size_t>(std::max<std::streamoff>(0, file.tellg())));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Trims the buffer to what was really read, should the file have shrunk meanwhile.
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
    return bytes;
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out write errors that buffering would hide; a failed open also ends as
    // false.
    return static_cast<bool>(file.flush());
}
