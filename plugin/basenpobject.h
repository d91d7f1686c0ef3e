#pragma once

#include "npruntime.h"

// Maps the NPClass callbacks of the browser onto virtual operations. The
// browser holds the NPObject part; the callbacks cast it back.
class CBaseNpObject : public NPObject
{
public:
    CBaseNpObject() = default;
    virtual ~CBaseNpObject() = default;
    CBaseNpObject(const CBaseNpObject&) = delete;
    CBaseNpObject& operator=(const CBaseNpObject&) = delete;

    virtual bool Enumerate(NPIdentifier** identifiers, uint32_t* count);
    virtual bool HasMethod(NPIdentifier name);
    virtual bool HasProperty(NPIdentifier name);
    virtual bool GetProperty(NPIdentifier name, NPVariant* result);
    virtual bool SetProperty(NPIdentifier name, const NPVariant* value);
    virtual bool Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result);
    virtual bool InvokeDefault(const NPVariant* args, uint32_t argCount, NPVariant* result);
    virtual bool Construct(const NPVariant* args, uint32_t argCount, NPVariant* result);
    virtual bool RemoveProperty(NPIdentifier name);
    virtual void Deallocate();
    virtual void Invalidate();

    static void NP_Deallocate(NPObject* npobj);
    static void NP_Invalidate(NPObject* npobj);
    static bool NP_HasMethod(NPObject* npobj, NPIdentifier name);
    static bool NP_Invoke(NPObject* npobj, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                          NPVariant* result);
    static bool NP_InvokeDefault(NPObject* npobj, const NPVariant* args, uint32_t argCount, NPVariant* result);
    static bool NP_HasProperty(NPObject* npobj, NPIdentifier name);
    static bool NP_GetProperty(NPObject* npobj, NPIdentifier name, NPVariant* result);
    static bool NP_SetProperty(NPObject* npobj, NPIdentifier name, const NPVariant* value);
    static bool NP_RemoveProperty(NPObject* npobj, NPIdentifier name);
    static bool NP_Enumerate(NPObject* npobj, NPIdentifier** identifiers, uint32_t* count);
    static bool NP_Construct(NPObject* npobj, const NPVariant* args, uint32_t argCount, NPVariant* result);

    // An NPClass of structVersion 3 whose allocate entry is `allocate` and whose
    // other entries are the callbacks above.
    static NPClass MakeClass(NPAllocateFunctionPtr allocate);

protected:
    // True when the identifier's text equals `text`, ignoring ASCII letter case.
    static bool NameIs(NPIdentifier name, const char* text);
    // Index of the identifier's text in `texts` (case-insensitive), or -1.
    static int NameIndex(NPIdentifier name, const char* const* texts, int count);
};
