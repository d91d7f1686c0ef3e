/*
 * Keeps a private copy of the browser's function table and forwards NPN_ calls through it.
 * StoreHostFunctions must run first, because before that every entry is null. It insists on a
 * small set of entries; timers, asynchronous calls and page objects are optional, and the
 * HostOffers functions tell whether they can be used. Most wrappers forward without a test of
 * their own, so a caller must know that the entry is present. The notification and stream calls
 * compare the host's minor version instead.
 */
#include "npn_gate.h"

#include <algorithm>
#include <cstring>

#include "zemkologger.h"

// One table for the whole process, shared by all instances and null throughout until it is filled.
// It is written without a lock, so it must be filled before other threads use it.
NPNetscapeFuncs NPNFuncs;

namespace {

// The low byte holds the minor version: 0x001B gives 27.
int HostMinorVersion()
{
    return NPNFuncs.version & 0xFF;
}

} // namespace

// Returns false when the table is null or lacks an entry the plug-in cannot work without;
// NP_Initialize then reports failure.
bool StoreHostFunctions(const NPNetscapeFuncs* hostFuncs)
{
    // Cleared first, so that neither a null table nor a shorter one leaves pointers from an
    // earlier call behind.
    memset(&NPNFuncs, 0, sizeof(NPNFuncs));
    if (!hostFuncs)
        return false;
    // A host of an older revision declares a shorter table: entries past its end stay null.
    size_t size = std::min<size_t>(hostFuncs->size, sizeof(NPNFuncs));
    // A host that declares 360 bytes supplies 8 + 44 * 8, which ends just after
    // pluginthreadasynccall. Asynchronous calls are then offered, while scheduletimer at offset
    // 392 stays null.
    memcpy(&NPNFuncs, hostFuncs, size);
    // Tested after the copy, so an entry beyond the host's declared size counts as missing.
    return NPNFuncs.createobject && NPNFuncs.retainobject && NPNFuncs.releaseobject && NPNFuncs.invokeDefault &&
           NPNFuncs.releasevariantvalue && NPNFuncs.utf8fromidentifier && NPNFuncs.memalloc && NPNFuncs.memfree;
}

// Both are required: a timer that could not be cancelled might fire after its instance has ended.
bool HostOffersTimers()
{
    return NPNFuncs.scheduletimer && NPNFuncs.unscheduletimer;
}

bool HostOffersAsyncCall()
{
    return NPNFuncs.pluginthreadasynccall != nullptr;
}

// Reading a page value takes all three: getvalue for the window or element object,
// getstringidentifier for the property's name and getproperty for its value.
bool HostOffersPageObjects()
{
    return NPNFuncs.getvalue && NPNFuncs.getproperty && NPNFuncs.getstringidentifier;
}

// Splits the host's 16-bit version: 0x001B gives major 0 and minor 27. All four pointers are
// written, so none may be null.
void NPN_Version(int* plugin_major, int* plugin_minor, int* netscape_major, int* netscape_minor)
{
    zmkLog(LogTrace, "NPN_Version");
    *plugin_major = NP_VERSION_MAJOR;
    *plugin_minor = NP_VERSION_MINOR;
    *netscape_major = NPNFuncs.version >> 8;
    *netscape_minor = HostMinorVersion();
}

NPError NPN_GetURL(NPP instance, const char* url, const char* target)
{
    return NPNFuncs.geturl(instance, url, target);
}

NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData)
{
    // Decided before the table entry is touched, so a host with minor version 8 gets an error code
    // and no call is made.
    if (HostMinorVersion() < NPVERS_HAS_NOTIFICATION)
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return NPNFuncs.geturlnotify(instance, url, target, notifyData);
}

NPError NPN_PostURL(NPP instance, const char* url, const char* target, uint32_t len, const char* buf, NPBool file)
{
    return NPNFuncs.posturl(instance, url, target, len, buf, file);
}

NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target, uint32_t len, const char* buf,
                          NPBool file, void* notifyData)
{
    if (HostMinorVersion() < NPVERS_HAS_NOTIFICATION)
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return NPNFuncs.posturlnotify(instance, url, target, len, buf, file, notifyData);
}

NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList)
{
    return NPNFuncs.requestread(stream, rangeList);
}

NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target, NPStream** stream)
{
    if (HostMinorVersion() < NPVERS_HAS_STREAMOUTPUT)
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return NPNFuncs.newstream(instance, type, target, stream);
}

int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer)
{
    // The result is a byte count, not an NPError, so failure is shown by a negative number.
    if (HostMinorVersion() < NPVERS_HAS_STREAMOUTPUT)
        return -1;
    return NPNFuncs.write(instance, stream, len, buffer);
}

NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason)
{
    if (HostMinorVersion() < NPVERS_HAS_STREAMOUTPUT)
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return NPNFuncs.destroystream(instance, stream, reason);
}

void NPN_Status(NPP instance, const char* message)
{
    NPNFuncs.status(instance, message);
}

const char* NPN_UserAgent(NPP instance)
{
    return NPNFuncs.uagent(instance);
}

// May return null when the browser has no memory left. Release the block with NPN_MemFree, not
// with free or delete.
void* NPN_MemAlloc(uint32_t size)
{
    return NPNFuncs.memalloc(size);
}

void NPN_MemFree(void* ptr)
{
    NPNFuncs.memfree(ptr);
}

uint32_t NPN_MemFlush(uint32_t size)
{
    return NPNFuncs.memflush(size);
}

void NPN_ReloadPlugins(NPBool reloadPages)
{
    NPNFuncs.reloadplugins(reloadPages);
}

// What value must point to depends on variable. An object obtained this way comes with a reference
// that the caller has to release.
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value)
{
    return NPNFuncs.getvalue(instance, variable, value);
}

NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value)
{
    return NPNFuncs.setvalue(instance, variable, value);
}

void NPN_InvalidateRect(NPP instance, NPRect* invalidRect)
{
    NPNFuncs.invalidaterect(instance, invalidRect);
}

void NPN_InvalidateRegion(NPP instance, NPRegion invalidRegion)
{
    NPNFuncs.invalidateregion(instance, invalidRegion);
}

void NPN_ForceRedraw(NPP instance)
{
    NPNFuncs.forceredraw(instance);
}

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name)
{
    return NPNFuncs.getstringidentifier(name);
}

void NPN_GetStringIdentifiers(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers)
{
    NPNFuncs.getstringidentifiers(names, nameCount, identifiers);
}

NPIdentifier NPN_GetIntIdentifier(int32_t intid)
{
    return NPNFuncs.getintidentifier(intid);
}

bool NPN_IdentifierIsString(NPIdentifier identifier)
{
    return NPNFuncs.identifierisstring(identifier);
}

// The caller owns the returned text and frees it with NPN_MemFree. An integer identifier has no
// text and gives null.
NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier)
{
    return NPNFuncs.utf8fromidentifier(identifier);
}

int32_t NPN_IntFromIdentifier(NPIdentifier identifier)
{
    return NPNFuncs.intfromidentifier(identifier);
}

NPObject* NPN_CreateObject(NPP npp, NPClass* aClass)
{
    return NPNFuncs.createobject(npp, aClass);
}

NPObject* NPN_RetainObject(NPObject* obj)
{
    return NPNFuncs.retainobject(obj);
}

// Giving up the last reference destroys the object, so obj must not be used afterwards unless
// another reference is held.
void NPN_ReleaseObject(NPObject* obj)
{
    NPNFuncs.releaseobject(obj);
}

bool NPN_Invoke(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args, uint32_t argCount,
                NPVariant* result)
{
    return NPNFuncs.invoke(npp, obj, methodName, args, argCount, result);
}

// Calls the object itself as a function, which is how a page callback held as an NPObject is run.
// It needs no method name, hence no identifier.
bool NPN_InvokeDefault(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    return NPNFuncs.invokeDefault(npp, obj, args, argCount, result);
}

bool NPN_Evaluate(NPP npp, NPObject* obj, NPString* script, NPVariant* result)
{
    return NPNFuncs.evaluate(npp, obj, script, result);
}

bool NPN_GetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result)
{
    return NPNFuncs.getproperty(npp, obj, propertyName, result);
}

bool NPN_SetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value)
{
    return NPNFuncs.setproperty(npp, obj, propertyName, value);
}

bool NPN_RemoveProperty(NPP npp, NPObject* obj, NPIdentifier propertyName)
{
    return NPNFuncs.removeproperty(npp, obj, propertyName);
}

// On success the array behind identifier comes from the browser's allocator, and the caller frees
// it with NPN_MemFree.
bool NPN_Enumerate(NPP npp, NPObject* obj, NPIdentifier** identifier, uint32_t* count)
{
    return NPNFuncs.enumerate(npp, obj, identifier, count);
}

bool NPN_Construct(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    return NPNFuncs.construct(npp, obj, args, argCount, result);
}

bool NPN_HasProperty(NPP npp, NPObject* obj, NPIdentifier propertyName)
{
    return NPNFuncs.hasproperty(npp, obj, propertyName);
}

bool NPN_HasMethod(NPP npp, NPObject* obj, NPIdentifier methodName)
{
    return NPNFuncs.hasmethod(npp, obj, methodName);
}

// Frees the string or releases the object held in the variant, not the NPVariant struct itself,
// which may live on the stack.
void NPN_ReleaseVariantValue(NPVariant* variant)
{
    NPNFuncs.releasevariantvalue(variant);
}

void NPN_SetException(NPObject* obj, const NPUTF8* message)
{
    NPNFuncs.setexception(obj, message);
}

// Returns before func has necessarily run, so userData must stay meaningful until then. Ask
// HostOffersAsyncCall first, since the entry can be null.
void NPN_PluginThreadAsyncCall(NPP instance, NPPluginThreadCallback func, void* userData)
{
    NPNFuncs.pluginthreadasynccall(instance, func, userData);
}

// Usable only where HostOffersTimers is true. Keep the returned id for NPN_UnscheduleTimer.
uint32_t NPN_ScheduleTimer(NPP instance, uint32_t interval, NPBool repeat, NPTimerFunc timerFunc)
{
    return NPNFuncs.scheduletimer(instance, interval, repeat, timerFunc);
}

void NPN_UnscheduleTimer(NPP instance, uint32_t timerID)
{
    NPNFuncs.unscheduletimer(instance, timerID);
}
