/*
 * Bridges the browser's C callback table to C++ virtual methods. MakeClass fills an NPClass with
 * the static NP_ functions; these cast the NPObject back and forward to the matching virtual
 * method, whose default here returns false or does nothing. A derived class overrides just what it
 * supports, and can use NameIs and NameIndex to match identifiers by their text.
 */
#include "basenpobject.h"

#include <strings.h>

#include "npn_gate.h"

namespace {

// Valid only for objects created as a CBaseNpObject. The class has virtual methods and NPObject
// has none, so the two addresses may differ; static_cast applies the offset, which a
// reinterpret_cast would not.
CBaseNpObject* Cast(NPObject* npobj)
{
    return static_cast<CBaseNpObject*>(npobj);
}

} // namespace

// The defaults leave their output parameters untouched, so a caller must not read them after
// false.
bool CBaseNpObject::Enumerate(NPIdentifier**, uint32_t*) { return false; }
bool CBaseNpObject::HasMethod(NPIdentifier) { return false; }
bool CBaseNpObject::HasProperty(NPIdentifier) { return false; }
bool CBaseNpObject::GetProperty(NPIdentifier, NPVariant*) { return false; }
bool CBaseNpObject::SetProperty(NPIdentifier, const NPVariant*) { return false; }
bool CBaseNpObject::Invoke(NPIdentifier, const NPVariant*, uint32_t, NPVariant*) { return false; }
bool CBaseNpObject::InvokeDefault(const NPVariant*, uint32_t, NPVariant*) { return false; }
bool CBaseNpObject::Construct(const NPVariant*, uint32_t, NPVariant*) { return false; }
bool CBaseNpObject::RemoveProperty(NPIdentifier) { return false; }
void CBaseNpObject::Deallocate() {}
void CBaseNpObject::Invalidate() {}

// The Deallocate hook runs while the derived object is still whole; the virtual destructor
// follows. Because of the delete, the allocate function must create the object with new.
void CBaseNpObject::NP_Deallocate(NPObject* npobj)
{
    CBaseNpObject* object = Cast(npobj);
    object->Deallocate();
    delete object;
}

void CBaseNpObject::NP_Invalidate(NPObject* npobj)
{
    Cast(npobj)->Invalidate();
}

bool CBaseNpObject::NP_HasMethod(NPObject* npobj, NPIdentifier name)
{
    return Cast(npobj)->HasMethod(name);
}

bool CBaseNpObject::NP_Invoke(NPObject* npobj, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                              NPVariant* result)
{
    return Cast(npobj)->Invoke(name, args, argCount, result);
}

bool CBaseNpObject::NP_InvokeDefault(NPObject* npobj, const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    return Cast(npobj)->InvokeDefault(args, argCount, result);
}

bool CBaseNpObject::NP_HasProperty(NPObject* npobj, NPIdentifier name)
{
    return Cast(npobj)->HasProperty(name);
}

bool CBaseNpObject::NP_GetProperty(NPObject* npobj, NPIdentifier name, NPVariant* result)
{
    return Cast(npobj)->GetProperty(name, result);
}

bool CBaseNpObject::NP_SetProperty(NPObject* npobj, NPIdentifier name, const NPVariant* value)
{
    return Cast(npobj)->SetProperty(name, value);
}

bool CBaseNpObject::NP_RemoveProperty(NPObject* npobj, NPIdentifier name)
{
    return Cast(npobj)->RemoveProperty(name);
}

bool CBaseNpObject::NP_Enumerate(NPObject* npobj, NPIdentifier** identifiers, uint32_t* count)
{
    return Cast(npobj)->Enumerate(identifiers, count);
}

bool CBaseNpObject::NP_Construct(NPObject* npobj, const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    return Cast(npobj)->Construct(args, argCount, result);
}

NPClass CBaseNpObject::MakeClass(NPAllocateFunctionPtr allocate)
{
    // The entries are positional: their order must match the NPClass declaration.
    return NPClass{NP_CLASS_STRUCT_VERSION, allocate, NP_Deallocate, NP_Invalidate, NP_HasMethod, NP_Invoke,
                   NP_InvokeDefault, NP_HasProperty, NP_GetProperty, NP_SetProperty, NP_RemoveProperty,
                   NP_Enumerate, NP_Construct};
}

bool CBaseNpObject::NameIs(NPIdentifier name, const char* text)
{
    return NameIndex(name, &text, 1) == 0;
}

int CBaseNpObject::NameIndex(NPIdentifier name, const char* const* texts, int count)
{
    NPUTF8* utf8 = NPN_UTF8FromIdentifier(name);
    // An identifier without text, such as an integer index, matches nothing.
    if (!utf8)
        return -1;
    int found = -1;
    // The loop stops at the first match, so the lowest index wins among equal texts.
    for (int i = 0; i < count && found < 0; ++i) {
        if (strcasecmp(utf8, texts[i]) == 0)
            found = i;
    }
    // The text was allocated by the browser and must go back through its own NPN_MemFree.
    NPN_MemFree(utf8);
    return found;
}
