#include "proclookup.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace {

// argv[0] of a process as its base name; empty when it cannot be read.
std::string ProgramBaseName(const char* pidText)
{
    std::ifstream cmdline(std::string("/proc/") + pidText + "/cmdline", std::ios::binary);
    std::string line;
    if (!cmdline || !std::getline(cmdline, line) || line.empty())
        return std::string();
    std::string program = line.substr(0, line.find('\0'));
    size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

} // namespace

int FindProcIdByName(const std::string& name, bool skipOwnProcess)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return -1;
    const pid_t self = getpid();
    int result = -1;
    while (struct dirent* entry = readdir(proc)) {
        long pid = strtol(entry->d_name, nullptr, 10);
        if (pid <= 0)
            continue;
        if (ProgramBaseName(entry->d_name) != name)
            continue;
        if (skipOwnProcess && pid == self)
            continue;
        result = static_cast<int>(pid);
        break;
    }
    closedir(proc);
    return result;
}

int GetProcIdByName(std::string name)
{
    return FindProcIdByName(name, true);
}
