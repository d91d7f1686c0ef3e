#pragma once

// Where the agent keeps its work and listens: one value handed to the job engine,
// the scanner, the service client and the printer, so that tests can run in a folder
// of their own.

#include <string>
#include <vector>

struct WorkPaths {
    std::string root;     // holds the three stage folders
    std::string scan;     // scanned pages and previews
    std::string process;  // converted pages on their way to the service
    std::string print;    // pages the service rendered for printing
    std::string socket;   // the agent's local socket

    // /tmp/zemko/{scan,process,print} and /tmp/zemkosocket, where the plug-in looks.
    static WorkPaths Defaults();
    // The same layout under another root, the socket inside it.
    static WorkPaths Under(const std::string& root);

    // Where a client looks for the agent, in order: the shared default socket, then
    // the user's own socket in the private runtime folder, used when another user's
    // agent holds the default one. The one source of the fallback socket's path.
    static std::vector<std::string> SocketCandidates();
};

// The user's own runtime folder ($XDG_RUNTIME_DIR) when it is a folder of this user
// that nobody else may enter (not a link, mode 0700); empty otherwise.
std::string UserRuntimeFolder();

// The folder for the agent's lock and fallback socket: the user's runtime folder, else
// /tmp/zemko-<uid>-run, made here and checked the same way; empty when neither is
// fit, as when another user made that name first.
std::string PrivateRuntimeFolder();

// Where the agent listens: `preferred`, unless something there belongs to another
// user, who could then keep us from binding (sticky /tmp); then the user's own
// socket (see SocketCandidates).
std::string ChooseSocketPath(const std::string& preferred);

// The last device listing, kept so that scans after a restart need not wait for one:
// $XDG_CACHE_HOME/zemko/devices.json, else ~/.cache/zemko/devices.json.
std::string DeviceCacheFile();

// The agent's program name, which the plug-in looks for and starts.
constexpr const char* kAgentProgramName = "agentzemko";
