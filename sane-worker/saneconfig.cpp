#include "saneconfig.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>

namespace {

const char* const kDefaultDirs[] = {".", "/etc/sane.d"};

bool IsDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One backend name per line; '#' starts a comment, blanks around a name do not count.
void ReadNames(const std::string& path, std::vector<std::string>& names)
{
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        line = line.substr(0, line.find('#'));
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const std::string name = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
}

// The files of a dll.d folder in name order; hidden files and editors' copies are skipped.
std::vector<std::string> DropInFiles(const std::string& dir)
{
    std::vector<std::string> files;
    DIR* folder = opendir(dir.c_str());
    if (!folder)
        return files;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || name.back() == '~')
            continue;
        files.push_back(dir + "/" + name);
    }
    closedir(folder);
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

namespace SaneConfig {

std::vector<std::string> Dirs()
{
    const char* variable = std::getenv("SANE_CONFIG_DIR");
    std::vector<std::string> dirs;
    const std::string list = variable ? variable : ":";
    size_t start = 0;
    for (size_t colon = list.find(':'); colon != std::string::npos; colon = list.find(':', start)) {
        if (colon > start)
            dirs.push_back(list.substr(start, colon - start));
        start = colon + 1;
    }
    if (start < list.size())
        dirs.push_back(list.substr(start));
    else
        dirs.insert(dirs.end(), std::begin(kDefaultDirs), std::end(kDefaultDirs));
    return dirs;
}

std::vector<std::string> ConfiguredBackends(const std::vector<std::string>& dirs)
{
    std::vector<std::string> names;
    const auto conf = std::find_if(dirs.begin(), dirs.end(), [](const std::string& dir) {
        return std::ifstream(dir + "/dll.conf").good();
    });
    if (conf != dirs.end())
        ReadNames(*conf + "/dll.conf", names);
    const auto dropIns = std::find_if(dirs.begin(), dirs.end(), [](const std::string& dir) {
        return IsDirectory(dir + "/dll.d");
    });
    if (dropIns != dirs.end()) {
        for (const std::string& file : DropInFiles(*dropIns + "/dll.d"))
            ReadNames(file, names);
    }
    return names;
}

} // namespace SaneConfig
