// The plug-in library driven through its entry points by a minimal host:
// the function tables, instance values and reference counts, and delivery by
// browser timers, which the real browser here does not offer.

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "childprocess.h"
#include "ipcprotocol.h"
#include "npapihost.h"
#include "tempdir.h"

namespace {

struct Instance {
    NPP_t npp{};
    NPPluginFuncs funcs{};
};

class PluginHost : public ::testing::Test
{
protected:
    static NpapiHost& Host()
    {
        static NpapiHost host(PLUGIN_FILE);
        return host;
    }

    void SetUp() override
    {
        ASSERT_TRUE(Host().Loaded()) << dlerror();
    }

    // Initialises the library with a host table and creates one instance.
    void Start(Instance& instance, const NpapiHost::Options& options)
    {
        m_table = Host().HostTable(options);
        ASSERT_EQ(Host().NP_Initialize(&m_table, &instance.funcs), NPERR_NO_ERROR);
        ASSERT_EQ(instance.funcs.newp(const_cast<char*>("application/agent_zemko"), &instance.npp, NP_EMBED, 0,
                                      nullptr, nullptr, nullptr),
                  NPERR_NO_ERROR);
    }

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
    EXPECT_STREQ(Host().NP_GetPluginVersion(), "0.0.81");
    EXPECT_EQ(Host().NP_Shutdown(), NPERR_NO_ERROR);
    const char* text = nullptr;
    EXPECT_EQ(Host().NP_GetValue(nullptr, NPPVpluginNameString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "Agent Zemko");
    text = nullptr;
    EXPECT_EQ(Host().NP_GetValue(nullptr, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "Agent Zemko");
    const char* untouched = "untouched";
    text = untouched;
    EXPECT_EQ(Host().NP_GetValue(nullptr, NPPVpluginWindowBool, &text), NPERR_INVALID_PARAM);
    EXPECT_EQ(text, untouched);
}

TEST_F(PluginHost, InitializeWritesExactlyThreeEntries)
{
    NPPluginFuncs funcs;
    memset(&funcs, 0xA5, sizeof(funcs));
    NPPluginFuncs before = funcs;
    NPNetscapeFuncs table = Host().HostTable({});
    ASSERT_EQ(Host().NP_Initialize(&table, &funcs), NPERR_NO_ERROR);
    EXPECT_NE(memcmp(&funcs.newp, &before.newp, sizeof(funcs.newp)), 0);
    EXPECT_NE(memcmp(&funcs.destroy, &before.destroy, sizeof(funcs.destroy)), 0);
    EXPECT_NE(memcmp(&funcs.getvalue, &before.getvalue, sizeof(funcs.getvalue)), 0);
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
    table.createobject = nullptr;
    EXPECT_EQ(Host().NP_Initialize(&table, &funcs), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(funcs.newp, nullptr);
}

TEST_F(PluginHost, ShortHostTableIsCopiedOnlyAsFarAsItIsDeclared)
{
    // An older host: its table ends before the asynchronous call and the
    // timers; what lies beyond is not the plug-in's to read.
    NPNetscapeFuncs table = Host().HostTable({true, true});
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

    NPP_t empty{};
    EXPECT_EQ(funcs.destroy(&empty, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(funcs.getvalue(&empty, NPPVpluginNeedsXEmbed, &xembed), NPERR_GENERIC_ERROR);
}

// Needs /tmp/zemkosocket: registered with the agent resource lock.
class PluginHostDelivery : public PluginHost
{
protected:
    void TearDown() override
    {
        if (m_peer.Pid() > 0) {
            m_peer.Kill();
            unlink(ZEMKO_SOCKET_PATH);
        }
    }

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
    unlink(ZEMKO_SOCKET_PATH);
    ASSERT_TRUE(m_peer.Start(TEST_PEER, "agentzemko", {}, {"ZEMKO_PEER_LOG=" + m_dir.File("peer.log")}));
    ASSERT_TRUE(WaitUntil([] { return access(ZEMKO_SOCKET_PATH, F_OK) == 0; }, 5000));

    Instance instance;
    Start(instance, {true, false});
    EXPECT_EQ(NpapiHost::ScheduledTimers(), 1u);
    NPObject* scriptable = Scriptable(instance);
    NpapiHost::Callback* callback = DoScan(instance, scriptable);
    EXPECT_TRUE(Pump([&] { return callback->stateObjects.size() >= 6; }, 15000));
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
    Pump([] { return false; }, 2000);
    EXPECT_EQ(callback->stateObjects, (std::vector<std::vector<int32_t>>{{-1, 0}}));
    EXPECT_EQ(callback->descriptions, (std::vector<std::string>{""}));

    m_table.releaseobject(callback);
    m_table.releaseobject(scriptable);
    EXPECT_EQ(instance.funcs.destroy(&instance.npp, nullptr), NPERR_NO_ERROR);
}
