#include "workfolder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zemkologger.h"

namespace {

constexpr int kCreateAttempts = 16;

bool MakePrivateFolderOfOurs(int fd, const std::string& path)
{
    struct stat status;
    if (fstat(fd, &status) != 0) {
        zmkLog(LogError, "fstat %s has failed! errno = %i", path.c_str(), errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
        zmkLog(LogError, "Refused working folder %s: not a folder of this user", path.c_str());
        return false;
    }
    // Our own folder left open to others by an older version is closed again.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && fchmod(fd, S_IRWXU) != 0) {
        zmkLog(LogError, "Refused working folder %s: open to others, errno = %i", path.c_str(), errno);
        return false;
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

std::string RandomFileName()
{
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes)) {
        const ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::string();
        filled += static_cast<size_t>(got);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string name;
    for (unsigned char byte : bytes) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name;
}

CWorkFolder CWorkFolder::Open(int parent, const std::string& name, const std::string& path)
{
    return OpenFolder(parent, name, path, true);
}

CWorkFolder CWorkFolder::OpenExisting(int parent, const std::string& name, const std::string& path)
{
    return OpenFolder(parent, name, path, false);
}

CWorkFolder CWorkFolder::OpenFolder(int parent, const std::string& name, const std::string& path, bool create)
{
    const int base = parent < 0 ? AT_FDCWD : parent;
    if (create && mkdirat(base, name.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        zmkLog(LogError, "mkdir %s has failed! errno = %i", path.c_str(), errno);
        return CWorkFolder();
    }
    const int fd = openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && !create && errno == ENOENT)
        return CWorkFolder();
    if (fd < 0) {
        zmkLog(LogError, "Refused working folder %s: cannot be opened as a folder, errno = %i", path.c_str(), errno);
        return CWorkFolder();
    }
    if (!MakePrivateFolderOfOurs(fd, path)) {
        close(fd);
        return CWorkFolder();
    }
    CWorkFolder folder;
    folder.m_fd = std::shared_ptr<const int>(new int(fd), [](const int* held) {
        close(*held);
        delete held;
    });
    folder.m_path = path;
    return folder;
}

bool CWorkFolder::Holds(const std::string& path) const
{
    return IsOpen() && !NameOf(path).empty();
}

std::string CWorkFolder::NameOf(const std::string& path) const
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(0, slash, m_path) != 0 || slash != m_path.size())
        return std::string();
    const std::string name = path.substr(slash + 1);
    return name == "." || name == ".." ? std::string() : name;
}

int CWorkFolder::CreateFile(const std::string& extension, std::string& path) const
{
    if (!IsOpen())
        return -1;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string name = RandomFileName();
        if (name.empty())
            break;
        const int fd = openat(*m_fd, (name + extension).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            path = m_path + "/" + name + extension;
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    zmkLog(LogError, "Creating a file in %s has failed! errno = %i", m_path.c_str(), errno);
    return -1;
}

bool CWorkFolder::WriteFile(const std::string& extension, const std::vector<unsigned char>& bytes,
                            std::string& path) const
{
    const int fd = CreateFile(extension, path);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, bytes.data(), bytes.size());
    if (close(fd) != 0)
        written = false;
    if (!written) {
        zmkLog(LogError, "Writing %s has failed! errno = %i", path.c_str(), errno);
        Remove(path);
    }
    return written;
}

int CWorkFolder::OpenForReading(const std::string& path) const
{
    const std::string name = NameOf(path);
    if (!IsOpen() || name.empty()) {
        zmkLog(LogFailedStep, "%s is not a file of %s", path.c_str(), m_path.c_str());
        return -1;
    }
    return openat(*m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool CWorkFolder::ReadFile(const std::string& path, std::vector<unsigned char>& bytes) const
{
    const int fd = OpenForReading(path);
    if (fd < 0)
        return false;
    // Read straight into a buffer of the file's size (a scanned page runs to tens of
    // megabytes), growing it only if the file grows meanwhile.
    struct stat status;
    bytes.resize(fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<size_t>(status.st_size) + 1 : 65536);
    size_t filled = 0;
    ssize_t got;
    while ((got = read(fd, bytes.data() + filled, bytes.size() - filled)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        filled += static_cast<size_t>(got);
        if (filled == bytes.size())
            bytes.resize(2 * bytes.size());
    }
    close(fd);
    bytes.resize(filled);
    return got == 0;
}

bool CWorkFolder::Remove(const std::string& path) const
{
    const std::string name = NameOf(path);
    if (!IsOpen() || name.empty() || unlinkat(*m_fd, name.c_str(), 0) != 0) {
        zmkLog(LogFailedStep, "Removing %s has failed! errno = %i", path.c_str(), errno);
        return false;
    }
    return true;
}

size_t CWorkFolder::RemoveOurFiles() const
{
    if (!IsOpen())
        return 0;
    // The listing gets a descriptor of its own: closedir closes it.
    const int listing = openat(*m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listing < 0 ? nullptr : fdopendir(listing);
    if (!folder) {
        if (listing >= 0)
            close(listing);
        zmkLog(LogError, "Listing %s has failed! errno = %i", m_path.c_str(), errno);
        return 0;
    }
    size_t removed = 0;
    while (const dirent* entry = readdir(folder)) {
        struct stat status;
        if (fstatat(*m_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(status.st_mode))
            continue;
        if (status.st_uid != geteuid()) {
            zmkLog(LogFailedStep, "%s/%s belongs to user %u: left alone", m_path.c_str(), entry->d_name,
                   static_cast<unsigned>(status.st_uid));
            continue;
        }
        if (unlinkat(*m_fd, entry->d_name, 0) == 0)
            ++removed;
        else
            zmkLog(LogFailedStep, "Removing %s/%s has failed! errno = %i", m_path.c_str(), entry->d_name, errno);
    }
    closedir(folder);
    return removed;
}

bool CWorkFolder::RemoveEmptyFolder(const std::string& name) const
{
    return IsOpen() && unlinkat(*m_fd, name.c_str(), AT_REMOVEDIR) == 0;
}
