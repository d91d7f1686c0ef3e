#pragma once

// The plug-in's copy of the host-function table and the NPN layer over it.
// Every NPN function must be called on the browser's plug-in thread, except
// NPN_PluginThreadAsyncCall.

#include "npfunctions.h"

extern NPNetscapeFuncs NPNFuncs;

// Copies the host table (as much of it as the host declares) into NPNFuncs.
// False when the host gives no table or lacks a function this plug-in relies on.
bool StoreHostFunctions(const NPNetscapeFuncs* hostFuncs);

// Optional host functions this plug-in uses when offered.
bool HostOffersTimers();
bool HostOffersAsyncCall();
// The page's window object and its properties can be read.
bool HostOffersPageObjects();

void NPN_Version(int* plugin_major, int* plugin_minor, int* netscape_major, int* netscape_minor);
NPError NPN_GetURL(NPP instance, const char* url, const char* target);
NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData);
NPError NPN_PostURL(NPP instance, const char* url, const char* target, uint32_t len, const char* buf, NPBool file);
NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target, uint32_t len, const char* buf,
                          NPBool file, void* notifyData);
NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList);
NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target, NPStream** stream);
int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer);
NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPN_Status(NPP instance, const char* message);
const char* NPN_UserAgent(NPP instance);
void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* ptr);
uint32_t NPN_MemFlush(uint32_t size);
void NPN_ReloadPlugins(NPBool reloadPages);
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);
NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value);
void NPN_InvalidateRect(NPP instance, NPRect* invalidRect);
void NPN_InvalidateRegion(NPP instance, NPRegion invalidRegion);
void NPN_ForceRedraw(NPP instance);
NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name);
void NPN_GetStringIdentifiers(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers);
NPIdentifier NPN_GetIntIdentifier(int32_t intid);
bool NPN_IdentifierIsString(NPIdentifier identifier);
NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier);
int32_t NPN_IntFromIdentifier(NPIdentifier identifier);
NPObject* NPN_CreateObject(NPP npp, NPClass* aClass);
NPObject* NPN_RetainObject(NPObject* obj);
void NPN_ReleaseObject(NPObject* obj);
bool NPN_Invoke(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args, uint32_t argCount,
                NPVariant* result);
bool NPN_InvokeDefault(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
bool NPN_Evaluate(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
bool NPN_GetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result);
bool NPN_SetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value);
bool NPN_RemoveProperty(NPP npp, NPObject* obj, NPIdentifier propertyName);
bool NPN_Enumerate(NPP npp, NPObject* obj, NPIdentifier** identifier, uint32_t* count);
bool NPN_Construct(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
bool NPN_HasProperty(NPP npp, NPObject* obj, NPIdentifier propertyName);
bool NPN_HasMethod(NPP npp, NPObject* obj, NPIdentifier methodName);
void NPN_ReleaseVariantValue(NPVariant* variant);
void NPN_SetException(NPObject* obj, const NPUTF8* message);
void NPN_PluginThreadAsyncCall(NPP instance, NPPluginThreadCallback func, void* userData);
uint32_t NPN_ScheduleTimer(NPP instance, uint32_t interval, NPBool repeat, NPTimerFunc timerFunc);
void NPN_UnscheduleTimer(NPP instance, uint32_t timerID);
