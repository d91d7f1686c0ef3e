// The plug-in library as a file: what it exports and what it links.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// Collects the standard output of a shell command. If no pipe can be opened the text is empty, and
// the exit code is ignored, so a missing tool shows up as a failed comparison in the tests.
std::string CommandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t size;
    while ((size = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, size);
    pclose(pipe);
    return output;
}

std::set<std::string> Words(const std::string& text)
{
    std::istringstream lines(text);
    std::set<std::string> words;
    std::string word;
    while (lines >> word)
        words.insert(word);
    return words;
}

} // namespace

TEST(PluginLibrary, ExportsOnlyTheNpapiEntryPoints)
{
    // The third column of nm is the symbol name. The set drops order and repeats, so an extra and
    // a missing export fail alike.
    std::string symbols = CommandOutput(std::string("nm -D --defined-only ") + PLUGIN_FILE + " | awk '{print $3}'");
    EXPECT_EQ(Words(symbols), (std::set<std::string>{"NP_GetMIMEDescription", "NP_GetPluginVersion", "NP_GetValue",
                                                     "NP_Initialize", "NP_Shutdown"}))
        << symbols;
}

TEST(PluginLibrary, LinksQtCoreOnlyAndCarriesItsSoname)
{
    std::string dynamic = CommandOutput(std::string("readelf -d ") + PLUGIN_FILE);
    EXPECT_NE(dynamic.find("Library soname: [libagent_zemko.so.1]"), std::string::npos) << dynamic;
    // Cuts the name out of the brackets; libraries other than Qt are not compared.
    std::string qt = CommandOutput(std::string("readelf -d ") + PLUGIN_FILE + " | grep NEEDED | grep -o 'libQt[^]]*'");
    EXPECT_EQ(Words(qt), (std::set<std::string>{"libQt5Core.so.5"})) << dynamic;
}
