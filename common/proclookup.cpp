#include "proclookup.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "basename.h"

namespace {

// argv[0] of a process as its base name; empty when it cannot be read.
std::string ProgramBaseName(const char* pidText)
{
    std::ifstream cmdline(std::string("/proc/") + pidText + "/cmdline", std::ios::binary);
    std::string line;
    if (!cmdline || !std::getline(cmdline, line) || line.empty())
        return std::string();
    return BaseName(line.substr(0, line.find('\0')));
}

// Another user's process of the same name is none of ours: it must neither stand in
// for our agent nor receive our signals.
bool RunsAsOurUser(const char* pidText)
{
    struct stat status;
    return stat((std::string("/proc/") + pidText).c_str(), &status) == 0 && status.st_uid == geteuid();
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
        if ((skipOwnProcess && pid == self) || !RunsAsOurUser(entry->d_name))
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
