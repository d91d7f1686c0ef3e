#include "workerspawn.h"

#include <cerrno>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

int SpawnWorker(const std::string& program, const char* name, const std::vector<std::string>& args, int childFd,
                pid_t& pid, int& channel)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], childFd);
    // A worker reads what devices sent: none of the agent's other descriptors is within its reach.
    posix_spawn_file_actions_addclosefrom_np(&actions, childFd + 1);
    std::vector<char*> argv = {const_cast<char*>(name)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (error != 0)
        ::close(ends[0]);
    else
        channel = ends[0];
    return error;
}
