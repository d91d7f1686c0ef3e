// "No scanner found" says why: a recorded USB bus (umockdev) with a scanner whose device node
// this user cannot open, SANE configured without backends or without a driverless network
// backend; and when nothing explains it, how to look.

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "childprocess.h"
#include "tempdir.h"

namespace {

struct ReasonCase {
    const char* name;
    const char* bus;      // recorded USB devices (tests/scanner/usb), or null for an empty bus
    const char* denied;   // a device node this user may not use, or null
    const char* dllConf;  // null: no dll.conf at all
    std::vector<std::vector<std::string>> lines;  // the words each line has, in order of the lines
};

void PrintTo(const ReasonCase& c, std::ostream* os)
{
    *os << c.name;
}

const char kConfigured[] = "zemkotest\nairscan\n";
const std::vector<std::string> kHowToLook = {"scanimage -L"};

const ReasonCase kCases[] = {
    {"ScannerOfSanesTableNotUsable", "lide110", "/dev/bus/usb/001/005", kConfigured,
     {{"CanoScan LiDE 110 (04a9:1909)", "/dev/bus/usb/001/005", "«scanner»", "adduser $USER scanner",
       "/lib/udev/rules.d/99-libsane1.rules"}}},
    {"ImagingDeviceNotUsable", "imaging", "/dev/bus/usb/002/011", kConfigured, {{"1234:5678", "/dev/bus/usb/002/011"}}},
    {"UsableScanner", "lide110", nullptr, kConfigured, {kHowToLook}},
    {"NoScannerOnTheBus", "keyboard", "/dev/bus/usb/001/003", kConfigured, {kHowToLook}},
    {"NoDllConf", nullptr, nullptr, nullptr, {{"dll.conf", "libsane1"}}},
    {"EmptyDllConf", nullptr, nullptr, "# nothing\n\n", {{"dll.conf", "libsane1"}}},
    {"DriverlessBackendNotEnabled", nullptr, nullptr, "zemkotest\n", {{"«airscan»", "dll.conf"}}},
    {"EscEnabledIsEnough", nullptr, nullptr, "escl\n", {kHowToLook}},
    {"UnusableScannerAndNoDriverlessBackend", "lide110", "/dev/bus/usb/001/005", "zemkotest\n",
     {{"04a9:1909"}, {"«airscan»"}}},
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class NoDeviceReason : public testing::TestWithParam<ReasonCase> {};

} // namespace

// As root every node is usable, so the reasons are read as the user nobody would see them.
TEST_P(NoDeviceReason, OneLinePerCause)
{
    const ReasonCase& c = GetParam();
    TempDir config;
    chmod(config.Path().c_str(), 0755);
    if (c.dllConf)
        std::ofstream(config.File("dll.conf")) << c.dllConf;
    std::vector<std::string> command;
    if (geteuid() == 0)
        command = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    command.push_back("/usr/bin/umockdev-run");
    if (c.bus)
        command.push_back(std::string("--device=") + USB_RECORDINGS + "/" + c.bus + ".umockdev");
    command.insert(command.end(), {"--", NO_DEVICE_REASONS});
    if (c.denied)
        command.insert(command.end(), {"--deny", c.denied});
    ChildProcess reasons;
    const std::string output = config.File("reasons.txt");
    ASSERT_TRUE(reasons.Start(command[0], command[0], std::vector<std::string>(command.begin() + 1, command.end()),
                              {"SANE_CONFIG_DIR=" + config.Path()}, output));
    ASSERT_TRUE(reasons.Wait(10000));
    ASSERT_TRUE(reasons.Exited() && reasons.ExitCode() == 0) << ReadFileText(output);
    const std::vector<std::string> lines = Lines(ReadFileText(output));
    ASSERT_EQ(lines.size(), c.lines.size()) << ReadFileText(output);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (const std::string& word : c.lines[i])
            EXPECT_NE(lines[i].find(word), std::string::npos) << "'" << word << "' not in: " << lines[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Machine, NoDeviceReason, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReasonCase>& info) { return info.param.name; });
