/*
 * Defines how script values and scriptable objects look in memory when they pass between page and
 * plug-in. An object points to its class, a table of functions the browser calls to find and use
 * methods and properties, and values travel as tagged variants. The layout is shared with the
 * browser, which the assertions at the end guard.
 */
#pragma once

// Scripting types of NPAPI (objects, classes, variants, identifiers).

#include <cstdint>

#include "npapi.h"

extern "C" {

typedef char NPUTF8;
// Opaque handle made by the browser for a name or an integer. It is compared or passed back, never
// dereferenced here.
typedef void* NPIdentifier;

// The length is in bytes and decides where the text ends; a terminating zero cannot be relied on.
typedef struct _NPString {
    const NPUTF8* UTF8Characters;
    uint32_t UTF8Length;
} NPString;

typedef enum {
    NPVariantType_Void,
    NPVariantType_Null,
    NPVariantType_Bool,
    NPVariantType_Int32,
    NPVariantType_Double,
    NPVariantType_String,
    NPVariantType_Object,
} NPVariantType;

struct NPObject;

// The type says which union member is valid, so set both together and test type before reading
// value.
typedef struct _NPVariant {
    NPVariantType type;
    union {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
} NPVariant;

// A class may leave this null; the browser then allocates a plain NPObject itself.
typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, struct NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                    NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                           NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                       NPVariant* result);

// Tells the browser how far the class table reaches; version 3 includes enumerate and construct.
#define NP_CLASS_STRUCT_VERSION 3

struct NPClass {
    uint32_t structVersion;
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPInvalidateFunctionPtr invalidate;
    NPHasMethodFunctionPtr hasMethod;
    NPInvokeFunctionPtr invoke;
    NPInvokeDefaultFunctionPtr invokeDefault;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty;
    NPRemovePropertyFunctionPtr removeProperty;
    NPEnumerationFunctionPtr enumerate;
    NPConstructFunctionPtr construct;
};

// The browser sees only this header, so a larger plug-in object must begin with it. The count is
// changed through NPN_RetainObject and NPN_ReleaseObject.
struct NPObject {
    NPClass* _class;
    uint32_t referenceCount;
};

} // extern "C"

// The 4-byte type is padded to 8, and the largest member, NPString, takes 16 with its own padding.
static_assert(sizeof(NPVariant) == 24, "NPVariant layout");
// The version padded to 8 bytes, then 12 function pointers: 8 + 12 * 8 = 104.
static_assert(sizeof(NPClass) == 104, "NPClass layout");
static_assert(sizeof(NPObject) == 16, "NPObject layout");
