#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "npfunctions.h"

// A minimal NPAPI host in the test process: loads a copy of the plug-in with
// dlopen and offers the host functions the plug-in relies on. Plays the browser
// for what a page cannot observe (the function tables, reference counts) and for
// host variants the real browser does not have (browser timers).
class NpapiHost
{
public:
    struct Options {
        bool timers = false;     // offer NPN_ScheduleTimer / NPN_UnscheduleTimer
        bool asyncCalls = true;  // offer NPN_PluginThreadAsyncCall
    };

    // Loads the library; entry points stay null when it cannot be loaded.
    explicit NpapiHost(const std::string& library);
    ~NpapiHost();
    NpapiHost(const NpapiHost&) = delete;
    NpapiHost& operator=(const NpapiHost&) = delete;

    bool Loaded() const { return m_pLibrary != nullptr; }
    NPNetscapeFuncs HostTable(const Options& options) const;

    // Runs what the plug-in asked to run on the plug-in thread: asynchronous
    // calls at once, timers whose interval has passed.
    void RunPluginThreadWork();

    static size_t ScheduledTimers();

    // The address of the page that holds the instances, as its window's
    // location.href tells it (default http://zemko.example.com/fax/page).
    static void SetPageUrl(const std::string& url);

    // Marks an instance as destroyed; host calls that name it afterwards are counted.
    static void ForgetInstance(NPP npp);
    static int CallsForForgottenInstances();

    static NPIdentifier Identifier(const char* name);
    static NPVariant StringVariant(const char* text);
    static NPVariant IntVariant(int32_t value);
    static NPVariant ObjectVariant(NPObject* object);

    // A page function for callbacks: keeps the arguments it was called with.
    struct Callback : NPObject {
        std::vector<std::string> texts;                   // String arguments
        std::vector<std::vector<int32_t>> stateObjects;   // State and Info of object arguments
        std::vector<std::string> descriptions;            // Description of object arguments
    };
    static Callback* NewCallback(NPP npp);

    NPError (*NP_Initialize)(NPNetscapeFuncs*, NPPluginFuncs*) = nullptr;
    NPError (*NP_Shutdown)() = nullptr;
    const char* (*NP_GetMIMEDescription)() = nullptr;
    const char* (*NP_GetPluginVersion)() = nullptr;
    NPError (*NP_GetValue)(void*, NPPVariable, void*) = nullptr;

private:
    void* m_pLibrary = nullptr;
};
