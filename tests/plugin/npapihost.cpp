/*
 * Plays the browser's side of NPAPI inside the test process. The constructor loads the plug-in
 * library and finds its entry points, and HostTable hands the plug-in the static functions below.
 * Asynchronous calls and timers the plug-in asks for are only queued; they run when the test calls
 * RunPluginThreadWork, on the calling thread. The queues, the page address, the identifiers and
 * the count of calls for destroyed instances are globals behind one lock, so hosts in the same
 * process share them.
 */
#include "npapihost.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    NPP npp;
    uint32_t interval;
    bool repeat;
    NPTimerFunc function;
    Clock::time_point due;
};

// Not recursive: Named takes it itself, so the functions below call Named before they lock, and no
// plug-in code may run while it is held.
std::mutex g_lock;
std::deque<std::pair<NPPluginThreadCallback, void*>> g_asyncCalls;
std::map<uint32_t, Timer> g_timers;
uint32_t g_nextTimer = 1;
std::string g_pageUrl = "http://zemko.example.com/fax/page";
// Kept by address and never taken out, so a later instance at the same address would be counted as
// a destroyed one.
std::set<NPP> g_forgotten;
int g_forgottenCalls = 0;

// Counts a host call that names an instance the browser has destroyed.
void Named(NPP npp)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_forgotten.count(npp))
        ++g_forgottenCalls;
}

// Identifiers are interned texts.
std::set<std::string>& Identifiers()
{
    // Nodes of a std::set stay where they are as it grows, so the pointer from c_str remains valid
    // and equal names give equal identifiers.
    static std::set<std::string> identifiers;
    return identifiers;
}

NPIdentifier GetStringIdentifier(const NPUTF8* name)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return const_cast<char*>(Identifiers().insert(name).first->c_str());
}

NPUTF8* UTF8FromIdentifier(NPIdentifier identifier)
{
    return strdup(static_cast<const char*>(identifier));
}

void* MemAlloc(uint32_t size)
{
    return malloc(size);
}

void MemFree(void* pointer)
{
    free(pointer);
}

NPObject* CreateObject(NPP npp, NPClass* aClass)
{
    Named(npp);
    // A class without allocate gets a plain NPObject, which ReleaseObject deletes if there is no
    // deallocate either. The count of 1 set below belongs to whoever asked for the object.
    NPObject* object = aClass->allocate ? aClass->allocate(npp, aClass) : new NPObject;
    object->_class = aClass;
    object->referenceCount = 1;
    return object;
}

NPObject* RetainObject(NPObject* object)
{
    // A plain increment without a lock, so an object is to be retained and released on one thread.
    ++object->referenceCount;
    return object;
}

void ReleaseObject(NPObject* object)
{
    if (--object->referenceCount > 0)
        return;
    if (object->_class && object->_class->deallocate)
        object->_class->deallocate(object);
    else
        delete object;
}

void ReleaseVariantValue(NPVariant* variant)
{
    if (variant->type == NPVariantType_String)
        free(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
    else if (variant->type == NPVariantType_Object)
        ReleaseObject(variant->value.objectValue);
    // Once void, the variant can be released again without freeing its content twice.
    variant->type = NPVariantType_Void;
}

bool InvokeDefault(NPP npp, NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result)
{
    Named(npp);
    // Set before the call, so the result can be released even if the callee leaves it untouched.
    result->type = NPVariantType_Void;
    return object->_class->invokeDefault && object->_class->invokeDefault(object, args, count, result);
}

bool GetProperty(NPP npp, NPObject* object, NPIdentifier name, NPVariant* result)
{
    Named(npp);
    return object->_class->getProperty(object, name, result);
}

void PluginThreadAsyncCall(NPP npp, NPPluginThreadCallback function, void* data)
{
    Named(npp);
    std::lock_guard<std::mutex> guard(g_lock);
    g_asyncCalls.emplace_back(function, data);
}

uint32_t ScheduleTimer(NPP npp, uint32_t interval, NPBool repeat, NPTimerFunc function)
{
    Named(npp);
    std::lock_guard<std::mutex> guard(g_lock);
    uint32_t id = g_nextTimer++;
    g_timers[id] = Timer{npp, interval, repeat != 0, function, Clock::now() + std::chrono::milliseconds(interval)};
    return id;
}

void UnscheduleTimer(NPP npp, uint32_t id)
{
    Named(npp);
    std::lock_guard<std::mutex> guard(g_lock);
    g_timers.erase(id);
}

int32_t IntProperty(NPObject* object, const char* name)
{
    NPVariant value;
    // The null NPP stands for a read by the page, which names no instance. The value -9999 stands
    // out in a test's comparison when the property is missing or not an Int32.
    if (!GetProperty(nullptr, object, NpapiHost::Identifier(name), &value) || value.type != NPVariantType_Int32)
        return -9999;
    return value.value.intValue;
}

// Records what the page's function receives: a string as text, an object as its State, Info and
// Description. Returning false for another argument count tells the plug-in that the call failed.
bool CallbackInvoked(NPObject* object, const NPVariant* args, uint32_t count, NPVariant*)
{
    auto* callback = static_cast<NpapiHost::Callback*>(object);
    if (count != 1)
        return false;
    if (args[0].type == NPVariantType_String) {
        const NPString& text = args[0].value.stringValue;
        callback->texts.emplace_back(text.UTF8Characters, text.UTF8Length);
        return true;
    }
    NPObject* state = args[0].value.objectValue;
    callback->stateObjects.push_back({IntProperty(state, "State"), IntProperty(state, "Info")});
    NPVariant description;
    if (GetProperty(nullptr, state, NpapiHost::Identifier("Description"), &description)) {
        const NPString& text = description.value.stringValue;
        callback->descriptions.emplace_back(text.UTF8Characters, text.UTF8Length);
        ReleaseVariantValue(&description);
    }
    return true;
}

NPObject* AllocateCallback(NPP, NPClass*)
{
    return new NpapiHost::Callback();
}

void DeallocateCallback(NPObject* object)
{
    delete static_cast<NpapiHost::Callback*>(object);
}

// The slots are positional: after the version come allocate and deallocate, and the seventh entry
// is invokeDefault, the one that InvokeDefault above calls.
NPClass g_callbackClass = {NP_CLASS_STRUCT_VERSION, AllocateCallback, DeallocateCallback, nullptr, nullptr, nullptr,
                           CallbackInvoked, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The page's window: its "location" is an object whose "href" is the page URL.
bool LocationProperty(NPObject*, NPIdentifier name, NPVariant* result)
{
    if (strcmp(static_cast<const char*>(name), "href") != 0)
        return false;
    std::lock_guard<std::mutex> guard(g_lock);
    result->type = NPVariantType_String;
    // A fresh copy from malloc, so that ReleaseVariantValue can free it and a later SetPageUrl
    // does not change it.
    result->value.stringValue.UTF8Characters = strdup(g_pageUrl.c_str());
    result->value.stringValue.UTF8Length = static_cast<uint32_t>(g_pageUrl.size());
    return true;
}

NPClass g_locationClass = {NP_CLASS_STRUCT_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           LocationProperty, nullptr, nullptr, nullptr, nullptr};

bool WindowProperty(NPObject*, NPIdentifier name, NPVariant* result)
{
    if (strcmp(static_cast<const char*>(name), "location") != 0)
        return false;
    result->type = NPVariantType_Object;
    // Each read makes a new location object, whose single reference passes to the reader.
    result->value.objectValue = CreateObject(nullptr, &g_locationClass);
    return true;
}

NPClass g_windowClass = {NP_CLASS_STRUCT_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         WindowProperty, nullptr, nullptr, nullptr, nullptr};

NPError GetValue(NPP npp, NPNVariable variable, void* value)
{
    Named(npp);
    if (variable != NPNVWindowNPObject)
        return NPERR_GENERIC_ERROR;
    *static_cast<NPObject**>(value) = CreateObject(npp, &g_windowClass);
    return NPERR_NO_ERROR;
}

template <typename Function>
void Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
}

} // namespace

NpapiHost::NpapiHost(const std::string& library)
{
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a test;
    // RTLD_LOCAL keeps the plug-in's symbols out of the lookups of libraries loaded later.
    m_pLibrary = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_pLibrary)
        return;
    Resolve(m_pLibrary, "NP_Initialize", NP_Initialize);
    Resolve(m_pLibrary, "NP_Shutdown", NP_Shutdown);
    Resolve(m_pLibrary, "NP_GetMIMEDescription", NP_GetMIMEDescription);
    Resolve(m_pLibrary, "NP_GetPluginVersion", NP_GetPluginVersion);
    Resolve(m_pLibrary, "NP_GetValue", NP_GetValue);
}

// The library stays loaded: its threads may still be ending when the host goes.
NpapiHost::~NpapiHost() = default;

NPNetscapeFuncs NpapiHost::HostTable(const Options& options) const
{
    NPNetscapeFuncs table;
    // Functions that are not set below stay null, which is how the table shows that the host does
    // not offer them.
    memset(&table, 0, sizeof(table));
    table.size = sizeof(table);
    table.version = 26;
    table.memalloc = MemAlloc;
    table.memfree = MemFree;
    table.getstringidentifier = GetStringIdentifier;
    table.utf8fromidentifier = UTF8FromIdentifier;
    table.createobject = CreateObject;
    table.retainobject = RetainObject;
    table.releaseobject = ReleaseObject;
    table.invokeDefault = InvokeDefault;
    table.getproperty = GetProperty;
    table.getvalue = GetValue;
    table.releasevariantvalue = ReleaseVariantValue;
    if (options.asyncCalls)
        table.pluginthreadasynccall = PluginThreadAsyncCall;
    if (options.timers) {
        table.scheduletimer = ScheduleTimer;
        table.unscheduletimer = UnscheduleTimer;
    }
    return table;
}

void NpapiHost::RunPluginThreadWork()
{
    std::deque<std::pair<NPPluginThreadCallback, void*>> calls;
    std::vector<std::pair<NPTimerFunc, std::pair<NPP, uint32_t>>> timers;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Work is taken out under the lock and run after it is released, since a callback may
        // schedule a timer or queue a call, which locks again. What is queued meanwhile waits for
        // the next run.
        calls.swap(g_asyncCalls);
        Clock::time_point now = Clock::now();
        for (auto it = g_timers.begin(); it != g_timers.end();) {
            Timer& timer = it->second;
            if (timer.due > now) {
                ++it;
                continue;
            }
            timers.push_back({timer.function, {timer.npp, it->first}});
            // Counted from now, not from the old due time, so missed turns are not made up: with
            // an interval of 100 ms, due at 100 and reached at 350, the timer fires once and is
            // due again at 450.
            timer.due = now + std::chrono::milliseconds(timer.interval);
            it = timer.repeat ? std::next(it) : g_timers.erase(it);
        }
    }
    for (auto& call : calls)
        call.first(call.second);
    for (auto& timer : timers)
        timer.first(timer.second.first, timer.second.second);
}

size_t NpapiHost::ScheduledTimers()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_timers.size();
}

void NpapiHost::SetPageUrl(const std::string& url)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_pageUrl = url;
}

void NpapiHost::ForgetInstance(NPP npp)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_forgotten.insert(npp);
}

int NpapiHost::CallsForForgottenInstances()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_forgottenCalls;
}

NPIdentifier NpapiHost::Identifier(const char* name)
{
    return GetStringIdentifier(name);
}

// Borrows the text, so the text must outlive the variant, and the variant must not go to
// ReleaseVariantValue, which would free it.
NPVariant NpapiHost::StringVariant(const char* text)
{
    NPVariant variant;
    variant.type = NPVariantType_String;
    variant.value.stringValue.UTF8Characters = text;
    variant.value.stringValue.UTF8Length = static_cast<uint32_t>(strlen(text));
    return variant;
}

NPVariant NpapiHost::IntVariant(int32_t value)
{
    NPVariant variant;
    variant.type = NPVariantType_Int32;
    variant.value.intValue = value;
    return variant;
}

// Adds no reference; the variant is good only while someone else holds the object.
NPVariant NpapiHost::ObjectVariant(NPObject* object)
{
    NPVariant variant;
    variant.type = NPVariantType_Object;
    variant.value.objectValue = object;
    return variant;
}

NpapiHost::Callback* NpapiHost::NewCallback(NPP npp)
{
    return static_cast<Callback*>(CreateObject(npp, &g_callbackClass));
}
