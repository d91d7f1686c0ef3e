/*
 * Writes the configuration files of a temporary folder and supplies the two environment variables
 * that lead libsane to it and to the backend's library. Write the files first, then start a child
 * with Environment or call MakeCurrent before sane_init.
 */
#include "saneconfigdir.h"

#include <cstdlib>
#include <fstream>

void SaneConfigDir::Write(const std::vector<ZemkoTestDevice>& devices, const std::vector<std::string>& backends) const
{
    std::string dll;
    for (const std::string& backend : backends)
        dll += backend + "\n";
    WriteFile("dll.conf", dll);
    std::string conf;
    for (const ZemkoTestDevice& device : devices) {
        // The device line comes first, as the lines after it describe that device.
        conf += "device " + device.name + "\n";
        for (const std::string& line : device.lines)
            conf += line + "\n";
    }
    WriteFile("zemkotest.conf", conf);
}

void SaneConfigDir::WriteAirscan(const std::vector<std::pair<std::string, std::string>>& devices) const
{
    WriteFile("airscan.conf", AirscanConf(devices));
}

std::string SaneConfigDir::AirscanConf(const std::vector<std::pair<std::string, std::string>>& devices)
{
    std::string conf = "[options]\ndiscovery = disable\n[devices]\n";
    for (const auto& device : devices)
        conf += "\"" + device.first + "\" = " + device.second + ", escl\n";
    return conf;
}

void SaneConfigDir::WriteFile(const std::string& name, const std::string& text) const
{
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(File(name), std::ios::trunc) << text;
}

std::vector<std::string> SaneConfigDir::Environment() const
{
    return {"SANE_CONFIG_DIR=" + Path(), "LD_LIBRARY_PATH=" + LibraryPath()};
}

void SaneConfigDir::MakeCurrent() const
{
    setenv("SANE_CONFIG_DIR", Path().c_str(), 1);
    setenv("LD_LIBRARY_PATH", LibraryPath().c_str(), 1);
}

std::string SaneConfigDir::BackendDir()
{
    return ZEMKOTEST_BACKEND_DIR;
}

std::string SaneConfigDir::LibraryPath() const
{
    // getenv gives null for an unset variable, which a std::string must not be built from.
    const char* variable = std::getenv("LD_LIBRARY_PATH");
    const std::string inherited = variable ? variable : "";
    const std::string path = BackendDir();
    if (inherited.empty())
        return path;
    // The backend's folder goes in front of the inherited ones, and only once however often
    // MakeCurrent runs.
    return inherited.find(path) == std::string::npos ? path + ":" + inherited : inherited;
}
