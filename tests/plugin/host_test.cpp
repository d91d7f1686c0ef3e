// The plug-in library driven through its entry points by a minimal host:
// the function tables, instance values and reference counts, and delivery by
// browser timers, which the real browser here does not offer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "childprocess.h"
#include "ipcprotocol.h"
#include "npapihost.h"
#include "tempdir.h"
#include "zemkoversion.h"

namespace {

// The plug-in's settings store (read for its log level and the allowed origins) is
// a scratch one: absent, so the default origins, which take the host's page.
const TempDir g_config;
// Objects in one source file are initialised from top to bottom, so g_config has its path by now.
// The last argument makes setenv replace an inherited value; the result is kept for SetUp to
// check.
const bool g_configSet = setenv("XDG_CONFIG_HOME", g_config.Path().c_str(), 1) == 0;

// The host stores the address of npp in its timers and in the set of forgotten instances, so an
// Instance must stay in place from newp to destroy. Both members start zeroed.
struct Instance {
    NPP_t npp{};
    NPPluginFuncs funcs{};
};

class PluginHost : public ::testing::Test
{
protected:
    // The library is loaded on first use and then shared by the tests that run in this process, so
    // state it keeps globally carries over from one test to the next.
    static NpapiHost& Host()
    {
        static NpapiHost host(PLUGIN_FILE);
        return host;
    }

    void SetUp() override
    {
        ASSERT_TRUE(g_configSet);
        ASSERT_TRUE(Host().Loaded()) << dlerror();
    }

    static bool Call(NPObject* scriptable, const char* method, std::vector<NPVariant> args, NPVariant& result)
    {
        return scriptable->_class->invoke(scriptable, NpapiHost::Identifier(method), args.data(),
                                          static_cast<uint32_t>(args.size()), &result);
    }

    static std::string Version(NPObject* scriptable)
    {
        NPVariant value;
        if (!scriptable->_class->getProperty(scriptable, NpapiHost::Identifier("version"), &value) ||
            value.type != NPVariantType_String)
            return "";
        // The length bounds the copy, as an NPString need not end in a zero byte. The characters
        // belong to the reader; free matches because the host's memalloc is malloc.
        std::string text(value.value.stringValue.UTF8Characters, value.value.stringValue.UTF8Length);
        free(const_cast<NPUTF8*>(value.value.stringValue.UTF8Characters));
        return text;
    }

    // Initialises the library with a host table and creates one instance.
    void Start(Instance& instance, const NpapiHost::Options& options)
    {
        // Kept in the fixture because tests release objects through m_table after Start has
        // returned. A failed ASSERT in here leaves only Start, not the test that called it.
        m_table = Host().HostTable(options);
        ASSERT_EQ(Host().NP_Initialize(&m_table, &instance.funcs), NPERR_NO_ERROR);
        ASSERT_EQ(instance.funcs.newp(const_cast<char*>("application/agent_zemko"), &instance.npp, NP_EMBED, 0,
                                      nullptr, nullptr, nullptr),
                  NPERR_NO_ERROR);
    }

    // Each successful answer carries a reference for the caller, who owes one releaseobject for
    // it.
    static NPObject* Scriptable(Instance& instance)
    {
        NPObject* object = nullptr;
        EXPECT_EQ(instance.funcs.getvalue(&instance.npp, NPPVpluginScriptableNPObject, &object), NPERR_NO_ERROR);
        return object;
    }

    // Runs the plug-in thread's work until `done` holds or the time is over.
    template <typename Predicate>
    bool Pump(Predicate done, int timeoutMs)
    {
        // The work runs inside the predicate, thus on the test's own thread, which plays the
        // plug-in thread. A predicate that stays false turns this into a wait that keeps
        // delivering for the whole of timeoutMs.
        return WaitUntil(
            [&] {
                Host().RunPluginThreadWork();
                return done();
            },
            timeoutMs);
    }

    NPNetscapeFuncs m_table;
};

} // namespace

TEST_F(PluginHost, LibraryEntryPoints)
{
    EXPECT_STREQ(Host().NP_GetMIMEDescription(), "application/agent_zemko::Agent Zemko");
    EXPECT_STREQ(Host().NP_GetPluginVersion(), ZEMKO_VERSION);
    EXPECT_EQ(Host().NP_Shutdown(), NPERR_NO_ERROR);
    const char* text = nullptr;
    EXPECT_EQ(Host().NP_GetValue(nullptr, NPPVpluginNameString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "Agent Zemko");
    text = nullptr;
    EXPECT_EQ(Host().NP_GetValue(nullptr, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "Agent Zemko");
    // The marker shows that a refused query leaves the caller's variable alone: the pointer itself
    // is compared, not the text.
    const char* untouched = "untouched";
    text = untouched;
    EXPECT_EQ(Host().NP_GetValue(nullptr, NPPVpluginWindowBool, &text), NPERR_INVALID_PARAM);
    EXPECT_EQ(text, untouched);
}

TEST_F(PluginHost, InitializeWritesExactlyThreeEntries)
{
    NPPluginFuncs funcs;
    // Every byte gets a known pattern, so a write to any entry, the size and version fields
    // included, shows up against the copy.
    memset(&funcs, 0xA5, sizeof(funcs));
    NPPluginFuncs before = funcs;
    NPNetscapeFuncs table = Host().HostTable({});
    ASSERT_EQ(Host().NP_Initialize(&table, &funcs), NPERR_NO_ERROR);
    EXPECT_NE(memcmp(&funcs.newp, &before.newp, sizeof(funcs.newp)), 0);
    EXPECT_NE(memcmp(&funcs.destroy, &before.destroy, sizeof(funcs.destroy)), 0);
    EXPECT_NE(memcmp(&funcs.getvalue, &before.getvalue, sizeof(funcs.getvalue)), 0);
    // With the three expected entries set back, the structures must match byte for byte; a fourth
    // entry written by NP_Initialize would break the match.
    funcs.newp = before.newp;
    funcs.destroy = before.destroy;
    funcs.getvalue = before.getvalue;
    EXPECT_EQ(memcmp(&funcs, &before, sizeof(funcs)), 0);
}

TEST_F(PluginHost, InitializeRefusesATableWithoutTheNeededFunctions)
{
    NPPluginFuncs funcs{};
    EXPECT_EQ(Host().NP_Initialize(nullptr, &funcs), NPERR_INVALID_FUNCTABLE_ERROR);
    NPNetscapeFuncs table = Host().HostTable({});
    // One missing function is enough for the refusal. As funcs began zeroed, a null newp
    // afterwards shows that the entry was not filled in.
    table.createobject = nullptr;
    EXPECT_EQ(Host().NP_Initialize(&table, &funcs), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(funcs.newp, nullptr);
}

TEST_F(PluginHost, ShortHostTableIsCopiedOnlyAsFarAsItIsDeclared)
{
    // An older host: its table ends before the asynchronous call and the
    // timers; what lies beyond is not the plug-in's to read.
    NPNetscapeFuncs table = Host().HostTable({true, true});
    // The declared size ends right where pluginthreadasynccall begins, and the bytes from there on
    // become junk. Reading past the size would yield function pointers that are not null but lead
    // nowhere.
    table.size = offsetof(NPNetscapeFuncs, pluginthreadasynccall);
    memset(&table.pluginthreadasynccall, 0xA5, sizeof(table) - table.size);
    Instance instance;
    NPPluginFuncs& funcs = instance.funcs;
    ASSERT_EQ(Host().NP_Initialize(&table, &funcs), NPERR_NO_ERROR);
    ASSERT_EQ(funcs.newp(nullptr, &instance.npp, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(NpapiHost::ScheduledTimers(), 0u);
    EXPECT_EQ(funcs.destroy(&instance.npp, nullptr), NPERR_NO_ERROR);
}

TEST_F(PluginHost, InstanceValues)
{
    Instance instance;
    Start(instance, {});
    NPPluginFuncs& funcs = instance.funcs;
    NPBool xembed = false;
    EXPECT_EQ(funcs.getvalue(&instance.npp, NPPVpluginNeedsXEmbed, &xembed), NPERR_NO_ERROR);
    EXPECT_TRUE(xembed);
    const char* text = nullptr;
    EXPECT_EQ(funcs.getvalue(&instance.npp, NPPVpluginNameString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "Agent Zemko");
    EXPECT_EQ(funcs.getvalue(&instance.npp, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "Agent Zemko");
    NPBool transparent = 7;
    EXPECT_EQ(funcs.getvalue(&instance.npp, NPPVpluginTransparentBool, &transparent), NPERR_GENERIC_ERROR);
    EXPECT_EQ(transparent, 7);

    NPObject* first = Scriptable(instance);
    NPObject* second = Scriptable(instance);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->referenceCount, 3u);  // the instance's own and one for each answer
    m_table.releaseobject(first);
    m_table.releaseobject(second);
    EXPECT_EQ(funcs.destroy(&instance.npp, nullptr), NPERR_NO_ERROR);

    // An NPP that newp never saw: destroy accepts it, while getvalue has no instance to answer
    // for.
    NPP_t empty{};
    EXPECT_EQ(funcs.destroy(&empty, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(funcs.getvalue(&empty, NPPVpluginNeedsXEmbed, &xembed), NPERR_GENERIC_ERROR);
}

// Needs /tmp/zemkosocket: registered with the agent resource lock.
class PluginHostDelivery : public PluginHost
{
protected:
    // The peer removes an old socket file only when it starts, so after a kill the file would stay
    // behind for the next test.
    void TearDown() override
    {
        if (m_peer.Pid() > 0) {
            m_peer.Kill();
            unlink(ZEMKO_SOCKET_PATH);
        }
    }

    // Starts a scan and hands back the callback that records what a page would see. Its first
    // reference belongs to the caller, who has to release it.
    NpapiHost::Callback* DoScan(Instance& instance, NPObject* scriptable)
    {
        NpapiHost::Callback* callback = NpapiHost::NewCallback(&instance.npp);
        NPVariant args[] = {NpapiHost::StringVariant("key"), NpapiHost::IntVariant(1), NpapiHost::IntVariant(1),
                            NpapiHost::ObjectVariant(callback)};
        NPVariant result;
        EXPECT_TRUE(scriptable->_class->invoke(scriptable, NpapiHost::Identifier("DoScan"), args, 4, &result));
        EXPECT_EQ(result.type, NPVariantType_Int32);
        return callback;
    }

    ChildProcess m_peer;
    TempDir m_dir;
};

TEST_F(PluginHostDelivery, BrowserTimerDeliversStates)
{
    // Clears a leftover socket first; otherwise the wait below could end on the old file before
    // the new peer has bound its own.
    unlink(ZEMKO_SOCKET_PATH);
    ASSERT_TRUE(m_peer.Start(TEST_PEER, "agentzemko", {}, {"ZEMKO_PEER_LOG=" + m_dir.File("peer.log")}));
    ASSERT_TRUE(WaitUntil([] { return access(ZEMKO_SOCKET_PATH, F_OK) == 0; }, 5000));

    Instance instance;
    Start(instance, {true, false});
    EXPECT_EQ(NpapiHost::ScheduledTimers(), 1u);
    NPObject* scriptable = Scriptable(instance);
    NpapiHost::Callback* callback = DoScan(instance, scriptable);
    EXPECT_TRUE(Pump([&] { return callback->stateObjects.size() >= 6; }, 15000));
    // Pairs of State and Info from the scan records in the peer's kScanAnswers. Two records of
    // other kinds go out before them, so at the default step of 300 ms the sixth state leaves
    // about 7 * 300 = 2100 ms after the first record.
    std::vector<std::vector<int32_t>> expected = {{1, 5}, {2, 0}, {3, 0}, {4, 50}, {5, 0}, {6, 0}};
    EXPECT_EQ(callback->stateObjects, expected);
    ASSERT_FALSE(callback->descriptions.empty());
    EXPECT_EQ(callback->descriptions[0], "Сканер «Тест»: А4, 200 dpi");

    m_table.releaseobject(callback);
    m_table.releaseobject(scriptable);
    EXPECT_EQ(instance.funcs.destroy(&instance.npp, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(NpapiHost::ScheduledTimers(), 0u);
}

TEST_F(PluginHostDelivery, FailureNoticeTravelsWithTheTimerWhenNoAsyncCallIsOffered)
{
    unlink(ZEMKO_SOCKET_PATH);
    Instance instance;
    Start(instance, {true, false});
    NPObject* scriptable = Scriptable(instance);
    NpapiHost::Callback* callback = DoScan(instance, scriptable);
    EXPECT_TRUE(Pump([&] { return !callback->stateObjects.empty(); }, 12000));
    // Keeps delivering for two more seconds, so that a second notice would be recorded and break
    // the exact comparison below.
    Pump([] { return false; }, 2000);
    EXPECT_EQ(callback->stateObjects, (std::vector<std::vector<int32_t>>{{-1, 0}}));
    EXPECT_EQ(callback->descriptions, (std::vector<std::string>{""}));

    m_table.releaseobject(callback);
    m_table.releaseobject(scriptable);
    EXPECT_EQ(instance.funcs.destroy(&instance.npp, nullptr), NPERR_NO_ERROR);
}

TEST_F(PluginHost, PageOfAnotherOriginIsRefusedButSeesTheVersion)
{
    // The flag tells whether calls are allowed. The refused addresses carry the allowed domain in
    // the path and as the front of a longer host name, so a search anywhere in the text would
    // accept them.
    const std::pair<const char*, bool> pages[] = {
        {"https://www.zemko.example.com/fax", true},
        {"http://evil.example.org/zemko.example.com/", false},
        {"http://zemko.example.com.evil.org/", false},
    };
    for (const auto& page : pages) {
        NpapiHost::SetPageUrl(page.first);
        Instance instance;
        Start(instance, {});
        NPObject* scriptable = Scriptable(instance);
        ASSERT_NE(scriptable, nullptr);
        NPVariant result;
        EXPECT_EQ(Call(scriptable, "GetScanMode", {}, result), page.second) << page.first;
        EXPECT_EQ(Call(scriptable, "StopScan", {NpapiHost::IntVariant(1)}, result), page.second) << page.first;
        EXPECT_EQ(Version(scriptable), ZEMKO_VERSION) << page.first;
        m_table.releaseobject(scriptable);
        EXPECT_EQ(instance.funcs.destroy(&instance.npp, nullptr), NPERR_NO_ERROR);
    }
    // The address is global to the host, so later tests in this process need the default back.
    NpapiHost::SetPageUrl("http://zemko.example.com/fax/page");
}

TEST_F(PluginHostDelivery, HeldObjectOutlivesItsInstanceWithoutCallingTheBrowserForIt)
{
    unlink(ZEMKO_SOCKET_PATH);
    ASSERT_TRUE(m_peer.Start(TEST_PEER, "agentzemko", {}, {"ZEMKO_PEER_LOG=" + m_dir.File("peer.log")}));
    ASSERT_TRUE(WaitUntil([] { return access(ZEMKO_SOCKET_PATH, F_OK) == 0; }, 5000));

    // Its own address: no other test's instance is counted as this one.
    static Instance instance;
    Start(instance, {true, true});
    NPObject* scriptable = Scriptable(instance);
    NpapiHost::Callback* callback = DoScan(instance, scriptable);
    ASSERT_TRUE(Pump([&] { return !callback->stateObjects.empty(); }, 15000));

    // The page still holds the object when the browser destroys the instance.
    EXPECT_EQ(instance.funcs.destroy(&instance.npp, nullptr), NPERR_NO_ERROR);
    // Done only after destroy has returned: host calls made during the destruction are still
    // proper and must not count.
    NpapiHost::ForgetInstance(&instance.npp);
    EXPECT_EQ(NpapiHost::ScheduledTimers(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText(m_dir.File("peer.log")).find("close conn=1") !=
                                       std::string::npos; }, 3000))
        << ReadFileText(m_dir.File("peer.log"));
    // Nothing may reach the callback any more. The wait of 2500 ms is longer than the 2100 ms the
    // peer needs for its eight records at the default step.
    const size_t delivered = callback->stateObjects.size();
    Pump([] { return false; }, 2500);
    EXPECT_EQ(callback->stateObjects.size(), delivered);

    NPVariant result;
    // The page's origin is an allowed one, so these refusals are due to the destroyed instance.
    EXPECT_FALSE(Call(scriptable, "DoScan",
                      {NpapiHost::StringVariant("key"), NpapiHost::IntVariant(1), NpapiHost::IntVariant(1),
                       NpapiHost::ObjectVariant(callback)},
                      result));
    EXPECT_FALSE(Call(scriptable, "GetScanMode", {}, result));
    EXPECT_FALSE(Call(scriptable, "LoadDesktop", {}, result));
    EXPECT_EQ(Version(scriptable), ZEMKO_VERSION);
    m_table.releaseobject(scriptable);
    m_table.releaseobject(callback);
    // Checked after both releases, so host calls made while the objects are torn down count too.
    EXPECT_EQ(NpapiHost::CallsForForgottenInstances(), 0);
    const std::string log = ReadFileText(m_dir.File("peer.log"));
    // The inner search finds the first cmd=100 and the outer one starts a character behind it, so
    // the log may hold one such request but not a second.
    EXPECT_EQ(log.find("cmd=100", log.find("cmd=100") + 1), std::string::npos) << log;
}
