#include "browsertestbase.h"

class PluginEntry : public BrowserTestBase
{
};

TEST_F(PluginEntry, BrowserListsThePluginAndPageSeesItsNames)
{
    PageRun run = RunPage(PLUGINS_NOAGENT, "entry.html");
    EXPECT_PAGE_PASSED(run);
}
