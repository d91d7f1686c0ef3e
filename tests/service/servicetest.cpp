/*
 * Points the process at a private settings folder, rewrites the settings for each service it
 * starts and makes upload files with repeatable content.
 */
#include "servicetest.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace {

TempDir& SettingsHome()
{
    static TempDir home;
    return home;
}

} // namespace

void ServiceTest::SetUpTestSuite()
{
    setenv("XDG_CONFIG_HOME", SettingsHome().Path().c_str(), 1);
}

void ServiceTest::StartService(const std::vector<std::string>& options)
{
    // The settings come second because the running service supplies the URL; a failed start
    // returns before they are touched.
    ASSERT_TRUE(m_service.Start(options)) << m_service.Output();
    WriteSettings(m_service.Url());
}

void ServiceTest::WriteSettings(const std::string& url, const std::string& caFile)
{
    std::string content = "[General]\nservice-url=" + url + "\n";
    if (!caFile.empty())
        content += "service-ca-file=" + caFile + "\n";
    SettingsHome().WriteAgentSettings(content);
}

std::string ServiceTest::MakeRandomFile(const std::string& name, size_t size)
{
    // Seeded by size, so equal sizes give equal bytes.
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    const std::string path = m_files.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
