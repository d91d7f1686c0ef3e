/*
 * Checks how settings are read, defaulted and written, using an agent settings file in a temporary
 * folder. The fixture points XDG_CONFIG_HOME there before each test body, so the read and write
 * functions work on that store and not on the user's. A last test needs no store and compares the
 * settings table with the readme.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tempdir.h"
#include "zemkosettings.h"

namespace {

// Every test gets a settings store of its own.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1); }
    // Callers pass only key lines; the section header is added here.
    void Store(const std::string& ini) { m_dir.WriteAgentSettings("[General]\n" + ini); }

    TempDir m_dir;
};

std::string ReadmeText()
{
    std::ifstream file(README_FILE);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST_F(SettingsTest, AbsentKeysGiveTheTableDefaults)
{
    EXPECT_EQ(ReadSetting(Setting::LogLevel).toInt(), 0);
    EXPECT_EQ(ReadScanMode(), static_cast<int>(ScanMode::Ask));
    EXPECT_EQ(ReadSetting(Setting::DebugMessageId).toInt(), 3640);
    EXPECT_EQ(ReadTextSetting(Setting::ServiceUrl), kDefaultServiceUrl);
    // This key has no default, so an absent value stays invalid and can be told from an empty one.
    EXPECT_FALSE(ReadSetting(Setting::AllowedOrigins).isValid());
    EXPECT_TRUE(ReadSetting(Setting::SkipBlankPages).toBool());
    EXPECT_TRUE(ReadSetting(Setting::Deskew).toBool());
}

TEST_F(SettingsTest, StoredValuesAreReadAfreshAndTrimmed)
{
    // The spaces around the address must be gone when it is read. A stored 5 reads as Remembered,
    // and a stored 1 below reads as Ask.
    Store("log-level=3\nservice-url= http://127.0.0.1:8080/services/zemkoplugin \nscan_mode=5\n");
    EXPECT_EQ(ReadSetting(Setting::LogLevel).toInt(), 3);
    EXPECT_EQ(ReadTextSetting(Setting::ServiceUrl), "http://127.0.0.1:8080/services/zemkoplugin");
    EXPECT_EQ(ReadScanMode(), static_cast<int>(ScanMode::Remembered));
    // The second write happens in the same process, so a value kept from the first read would fail
    // the checks below.
    Store("scan_mode=1\nskip-blank-pages=false\ndeskew=false\n");
    EXPECT_EQ(ReadScanMode(), static_cast<int>(ScanMode::Ask));
    EXPECT_FALSE(ReadSetting(Setting::SkipBlankPages).toBool());
    EXPECT_FALSE(ReadSetting(Setting::Deskew).toBool());
}

TEST_F(SettingsTest, AskingModeForgetsTheScannerRememberingSwitchesToRemembered)
{
    // Remembering a scanner changes two settings at once: the name and the scan mode.
    RememberScanner("frontend-tester");
    EXPECT_EQ(ReadSetting(Setting::SelectedScanner).toString(), "frontend-tester");
    EXPECT_EQ(ReadScanMode(), static_cast<int>(ScanMode::Remembered));
    WriteScanMode(static_cast<int>(ScanMode::Ask));
    // Looks for the key itself, since ReadSetting could not tell a removed key from a default.
    EXPECT_FALSE(OpenSettings()->contains("selected_scanner"));
    EXPECT_EQ(ReadScanMode(), static_cast<int>(ScanMode::Ask));
}

TEST(SettingsTable, EveryKeyIsDocumentedInTheReadme)
{
    const std::string readme = ReadmeText();
    // The key must stand between backticks, so a longer key that contains it does not count.
    for (const SettingInfo& info : SettingsTable())
        EXPECT_NE(readme.find("`" + std::string(info.key) + "`"), std::string::npos) << info.key;
}
