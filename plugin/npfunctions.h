/*
 * Describes the two tables of function pointers that are exchanged at start-up and the entry
 * points through which the browser reaches the library. NP_Initialize receives both: the host's
 * table is read for calls into the browser, and the plug-in's table is filled for calls back. Each
 * function is found purely by its offset, so an entry may not be moved, dropped or resized, even
 * when this plug-in does not use it. The assertions at the end stop the build when the layout
 * shifts.
 */
#pragma once

// The host-function table, the plug-in function table and the library entry
// points of NPAPI on Linux x86-64.

#include <cstddef>

#include "npruntime.h"

extern "C" {

// Stands in for entries whose signature is not needed here. It has the width of any function
// pointer, which keeps later offsets right; a call needs the real type first.
typedef void (*NPUnusedFuncPtr)(void);
// Receives only the userData given with the request, so whatever the callback needs must be
// reachable from that pointer when it runs.
typedef void (*NPPluginThreadCallback)(void* userData);
// Gets the instance and the timer's id but no user data, unlike the asynchronous callback; state
// has to be found through one of these two.
typedef void (*NPTimerFunc)(NPP npp, uint32_t timerID);

typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                                  char* argv[], NPSavedData* saved);
// Through save the plug-in may hand data to a later instance of the same page element; NPP_Destroy
// here leaves it untouched.
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void* ret_value);

// Only the three entries this plug-in fills carry their real types.
typedef struct _NPPluginFuncs {
    // The two 16-bit fields take 4 bytes and the compiler adds 4 of padding, so newp starts at
    // offset 8.
    uint16_t size;
    uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPUnusedFuncPtr setwindow;
    NPUnusedFuncPtr newstream;
    NPUnusedFuncPtr destroystream;
    NPUnusedFuncPtr asfile;
    NPUnusedFuncPtr writeready;
    NPUnusedFuncPtr write;
    NPUnusedFuncPtr print;
    NPUnusedFuncPtr event;
    NPUnusedFuncPtr urlnotify;
    // A data pointer among function pointers, but it fills one 8-byte slot like its neighbours.
    void* javaClass;
    NPP_GetValueProcPtr getvalue;
    NPUnusedFuncPtr setvalue;
    NPUnusedFuncPtr gotfocus;
    NPUnusedFuncPtr lostfocus;
    NPUnusedFuncPtr urlredirectnotify;
    NPUnusedFuncPtr clearsitedata;
    NPUnusedFuncPtr getsiteswithdata;
} NPPluginFuncs;

typedef struct _NPNetscapeFuncs {
    // Length in bytes of the table the host really supplies. It may be smaller than this struct,
    // and StoreHostFunctions copies no more than this.
    uint16_t size;
    // Major version in the high byte, minor version in the low byte: 0x001B means 0.27.
    uint16_t version;
    NPError (*geturl)(NPP instance, const char* url, const char* window);
    NPError (*posturl)(NPP instance, const char* url, const char* window, uint32_t len, const char* buf,
                       NPBool file);
    NPError (*requestread)(NPStream* stream, NPByteRange* rangeList);
    NPError (*newstream)(NPP instance, NPMIMEType type, const char* window, NPStream** stream);
    int32_t (*write)(NPP instance, NPStream* stream, int32_t len, void* buffer);
    NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
    void (*status)(NPP instance, const char* message);
    const char* (*uagent)(NPP instance);
    // Memory that changes owner between plug-in and browser must come from this allocator and go
    // back through memfree, since the two sides need not share a C++ heap.
    void* (*memalloc)(uint32_t size);
    void (*memfree)(void* ptr);
    uint32_t (*memflush)(uint32_t size);
    void (*reloadplugins)(NPBool reloadPages);
    void* (*getJavaEnv)(void);
    void* (*getJavaPeer)(NPP instance);
    NPError (*geturlnotify)(NPP instance, const char* url, const char* window, void* notifyData);
    NPError (*posturlnotify)(NPP instance, const char* url, const char* window, uint32_t len, const char* buf,
                             NPBool file, void* notifyData);
    NPError (*getvalue)(NPP instance, NPNVariable variable, void* ret_value);
    NPError (*setvalue)(NPP instance, NPPVariable variable, void* value);
    void (*invalidaterect)(NPP instance, NPRect* rect);
    void (*invalidateregion)(NPP instance, NPRegion region);
    void (*forceredraw)(NPP instance);
    NPIdentifier (*getstringidentifier)(const NPUTF8* name);
    void (*getstringidentifiers)(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers);
    NPIdentifier (*getintidentifier)(int32_t intid);
    bool (*identifierisstring)(NPIdentifier identifier);
    // The returned text is allocated by the host, and the caller gives it back with memfree.
    NPUTF8* (*utf8fromidentifier)(NPIdentifier identifier);
    int32_t (*intfromidentifier)(NPIdentifier identifier);
    // The new object carries one reference for the caller, to be given up with releaseobject.
    NPObject* (*createobject)(NPP npp, NPClass* aClass);
    NPObject* (*retainobject)(NPObject* obj);
    void (*releaseobject)(NPObject* obj);
    bool (*invoke)(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args, uint32_t argCount,
                   NPVariant* result);
    // After a successful call the result belongs to the caller, who ends it with
    // releasevariantvalue. The same holds for the other calls here that fill an NPVariant result.
    bool (*invokeDefault)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
    bool (*evaluate)(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
    bool (*getproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result);
    bool (*setproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value);
    bool (*removeproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
    bool (*hasproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
    bool (*hasmethod)(NPP npp, NPObject* obj, NPIdentifier propertyName);
    void (*releasevariantvalue)(NPVariant* variant);
    void (*setexception)(NPObject* obj, const NPUTF8* message);
    void (*pushpopupsenabledstate)(NPP npp, NPBool enabled);
    void (*poppopupsenabledstate)(NPP npp);
    bool (*enumerate)(NPP npp, NPObject* obj, NPIdentifier** identifier, uint32_t* count);
    // The one entry meant for calls from other threads: it asks the browser to run func on the
    // plug-in thread. An older host lacks it, so HostOffersAsyncCall has to be asked first.
    void (*pluginthreadasynccall)(NPP instance, NPPluginThreadCallback func, void* userData);
    bool (*construct)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
    NPError (*getvalueforurl)(NPP npp, NPNURLVariable variable, const char* url, char** value, uint32_t* len);
    NPError (*setvalueforurl)(NPP npp, NPNURLVariable variable, const char* url, const char* value,
                              uint32_t len);
    NPError (*getauthenticationinfo)(NPP npp, const char* protocol, const char* host, int32_t port,
                                     const char* scheme, const char* realm, char** username, uint32_t* ulen,
                                     char** password, uint32_t* plen);
    // The interval is in milliseconds. The returned id is what unscheduletimer needs, so a
    // repeating timer can be ended only by someone who kept it.
    uint32_t (*scheduletimer)(NPP instance, uint32_t interval, NPBool repeat, NPTimerFunc timerFunc);
    void (*unscheduletimer)(NPP instance, uint32_t timerID);
    NPError (*popupcontextmenu)(NPP instance, NPMenu* menu);
    NPBool (*convertpoint)(NPP instance, double sourceX, double sourceY, NPCoordinateSpace sourceSpace,
                           double* destX, double* destY, NPCoordinateSpace destSpace);
    NPBool (*handleevent)(NPP instance, void* event, NPBool handled);
    NPBool (*unfocusinstance)(NPP instance, NPFocusDirection direction);
    void (*urlredirectresponse)(NPP instance, void* notifyData, NPBool allow);
} NPNetscapeFuncs;

// Library entry points, the only symbols the plug-in exports.
#define NP_EXPORT(type) __attribute__((visibility("default"))) type
// On Linux one call delivers both tables. A failure result tells the browser not to use the
// plug-in.
NP_EXPORT(NPError) NP_Initialize(NPNetscapeFuncs* bFuncs, NPPluginFuncs* pFuncs);
NP_EXPORT(NPError) NP_Shutdown(void);
// A browser may ask for this text while it only looks through its plug-ins, before NP_Initialize,
// so the answer must not depend on the host table.
NP_EXPORT(const char*) NP_GetMIMEDescription(void);
NP_EXPORT(const char*) NP_GetPluginVersion(void);
NP_EXPORT(NPError) NP_GetValue(void* future, NPPVariable variable, void* value);

} // extern "C"

// 8 bytes of header and padding plus 55 pointers of 8 bytes give 448.
static_assert(sizeof(NPNetscapeFuncs) == 448, "NPNetscapeFuncs: header and 55 entries");
// 54 entries come before the last one: 8 + 54 * 8 = 440. Together with the total size this catches
// an entry added or lost in between.
static_assert(offsetof(NPNetscapeFuncs, urlredirectresponse) == 440, "NPNetscapeFuncs: last entry");
// 8 + 19 * 8 = 160.
static_assert(sizeof(NPPluginFuncs) == 160, "NPPluginFuncs: header and 19 entries");
// Twelve entries precede getvalue, so 8 + 12 * 8 = 104. A slip here would make the browser call
// the wrong function.
static_assert(offsetof(NPPluginFuncs, getvalue) == 104, "NPPluginFuncs::getvalue");
