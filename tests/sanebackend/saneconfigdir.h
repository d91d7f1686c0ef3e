#pragma once

#include <string>
#include <vector>

#include "tempdir.h"

// One device of the zemkotest backend: its name and its further configuration lines,
// e.g. {"feeder", {"model Sheet Feeder", "sheet /tmp/a.png", "hang read forever after 4096"}}.
struct ZemkoTestDevice {
    std::string name;
    std::vector<std::string> lines;
};

// A SANE configuration folder for tests: dll.conf, zemkotest.conf and any other backend's
// file, with the environment that makes libsane load the zemkotest backend from the build.
class SaneConfigDir
{
public:
    SaneConfigDir() = default;
    SaneConfigDir(const SaneConfigDir&) = delete;
    SaneConfigDir& operator=(const SaneConfigDir&) = delete;

    // Rewrites dll.conf with `backends` and zemkotest.conf with `devices`.
    void Write(const std::vector<ZemkoTestDevice>& devices,
               const std::vector<std::string>& backends = {"zemkotest"}) const;
    // Writes airscan.conf with discovery off and these eSCL devices: {name, url}.
    void WriteAirscan(const std::vector<std::pair<std::string, std::string>>& devices) const;
    // The text of that airscan.conf, for a folder written by other means.
    static std::string AirscanConf(const std::vector<std::pair<std::string, std::string>>& devices);
    // Writes one more file of the folder, e.g. test.conf.
    void WriteFile(const std::string& name, const std::string& text) const;

    const std::string& Path() const { return m_dir.Path(); }
    std::string File(const std::string& name) const { return m_dir.File(name); }

    // SANE_CONFIG_DIR and LD_LIBRARY_PATH for a child process.
    std::vector<std::string> Environment() const;
    // The same for this process. libsane reads SANE_CONFIG_DIR once per process: a process
    // that initialises SANE more than once keeps one folder and rewrites its files.
    void MakeCurrent() const;

    // The folder that holds libsane-zemkotest.so.1.
    static std::string BackendDir();

private:
    std::string LibraryPath() const;

    TempDir m_dir;
};
