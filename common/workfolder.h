#pragma once

#include <memory>
#include <string>
#include <vector>

// One working folder held open by its descriptor. Every file in it is created, read
// and deleted relative to that descriptor, never through a path, so a link planted
// anywhere on the way cannot redirect a byte.
class CWorkFolder
{
public:
    // A folder that holds nothing: every operation fails.
    CWorkFolder() = default;

    // Opens `name` inside the open folder `parent` (or the absolute `name` when parent
    // is -1), creating it 0700 when missing. Refused, and logged at level 1, when it is
    // a link, not a folder or not ours; a folder of ours open to others is made 0700.
    static CWorkFolder Open(int parent, const std::string& name, const std::string& path);
    static CWorkFolder Open(const std::string& path) { return Open(-1, path, path); }
    // The same for a folder that exists already; a missing one is not made and gives a
    // folder that holds nothing, without a log line.
    static CWorkFolder OpenExisting(int parent, const std::string& name, const std::string& path);

    bool IsOpen() const { return m_fd != nullptr; }
    int Descriptor() const { return m_fd ? *m_fd : -1; }
    const std::string& Path() const { return m_path; }
    // True when `path` names a file directly inside this folder.
    bool Holds(const std::string& path) const;

    // A new file 0600 under a random name ending in `extension`; returns its
    // descriptor (-1 on failure) and sets `path` for the records and the log.
    int CreateFile(const std::string& extension, std::string& path) const;
    // A new file holding `bytes`; nothing stays behind when it cannot be written whole.
    bool WriteFile(const std::string& extension, const std::vector<unsigned char>& bytes, std::string& path) const;
    // Opens a file of this folder for reading, without following a link; -1 on failure.
    int OpenForReading(const std::string& path) const;
    bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes) const;
    bool Remove(const std::string& path) const;
    // Removes every file of this user directly inside (sub-folders stay); a file of
    // another user stays and is logged at level 2. Returns how many went.
    size_t RemoveOurFiles() const;
    // Removes the empty folder `name` inside this one; false when it is not empty or gone.
    bool RemoveEmptyFolder(const std::string& name) const;

private:
    static CWorkFolder OpenFolder(int parent, const std::string& name, const std::string& path, bool create);
    std::string NameOf(const std::string& path) const;

    std::shared_ptr<const int> m_fd;  // closed with the last copy
    std::string m_path;
};

// A random file name: 32 hex digits from the kernel's random source.
std::string RandomFileName();
