// Library entry points and the instance callbacks the browser calls.

#include "npn_gate.h"
#include "zemkosettings.h"
#include "zemkologger.h"
#include "zemkoplugin.h"
#include "zemkoversion.h"

namespace {

// The fields of a MIME description are type, file extensions and description, separated by colons.
// The middle one is empty here, so no file extension is claimed.
const char* const kMimeDescription = "application/agent_zemko::Agent Zemko";

// The name and the description, asked for by the library and by an instance alike.
bool StorePluginText(NPPVariable variable, void* value)
{
    if (variable == NPPVpluginNameString)
        *static_cast<const char**>(value) = CZemkoPlugin::GetPluginName();
    else if (variable == NPPVpluginDescriptionString)
        *static_cast<const char**>(value) = CZemkoPlugin::GetPluginDescription();
    else
        return false;
    return true;
}

// Yields null both for a null instance and for one whose pdata is null, so callers test a single
// result.
CZemkoPlugin* PluginOf(NPP instance)
{
    return instance ? static_cast<CZemkoPlugin*>(instance->pdata) : nullptr;
}

NPError NPP_New(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*)
{
    zmkLog(LogTrace, "NPP_New");
    if (!instance)
        return NPERR_INVALID_INSTANCE_ERROR;
    // The caller is the browser's C interface, so no C++ exception may leave this function. When
    // construction throws, the assignment to pdata does not happen.
    try {
        instance->pdata = new CZemkoPlugin(instance);
    } catch (...) {
        zmkLog(LogError, "Exception at creating CZemkoPlugin");
        return NPERR_GENERIC_ERROR;
    }
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**)
{
    zmkLog(LogTrace, "NPP_Destroy");
    // Deleting null does nothing, so an instance without a plug-in object also ends with success.
    delete PluginOf(instance);
    return NPERR_NO_ERROR;
}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value)
{
    zmkLog(LogTrace, "NPP_GetValue %d", static_cast<int>(variable));
    CZemkoPlugin* plugin = PluginOf(instance);
    if (!plugin)
        return NPERR_GENERIC_ERROR;
    // The type behind value depends on variable: the text queries write a const char*, the cases
    // below an NPBool or an NPObject*.
    if (StorePluginText(variable, value))
        return NPERR_NO_ERROR;
    switch (variable) {
    case NPPVpluginNeedsXEmbed:
        *static_cast<NPBool*>(value) = true;
        return NPERR_NO_ERROR;
    case NPPVpluginScriptableNPObject: {
        // Without a scriptable object the element has nothing to offer the page.
        NPObject* object = plugin->GetScriptableObject();
        if (!object)
            return NPERR_GENERIC_ERROR;
        *static_cast<NPObject**>(value) = object;
        return NPERR_NO_ERROR;
    }
    default:
        return NPERR_GENERIC_ERROR;
    }
}

} // namespace

extern "C" {

NPError NP_Initialize(NPNetscapeFuncs* bFuncs, NPPluginFuncs* pFuncs)
{
    // Set before the first trace call, so that the messages of start-up already follow the
    // configured level.
    ZemkoLogger::SetLogLevel(ReadSetting(Setting::LogLevel).toInt());
    zmkLog(LogTrace, "NP_Initialize");
    // The order matters: with a null pFuncs the host table is not stored at all.
    if (!pFuncs || !StoreHostFunctions(bFuncs)) {
        zmkLog(LogError, "NP_Initialize: the browser lacks functions the plug-in needs");
        return NPERR_INVALID_FUNCTABLE_ERROR;
    }
    // Only these three entries are written; the rest of the browser's table stays as it was handed
    // in.
    pFuncs->newp = NPP_New;
    pFuncs->destroy = NPP_Destroy;
    pFuncs->getvalue = NPP_GetValue;
    return NPERR_NO_ERROR;
}

NPError NP_Shutdown(void)
{
    zmkLog(LogTrace, "NP_Shutdown");
    return NPERR_NO_ERROR;
}

const char* NP_GetMIMEDescription(void)
{
    zmkLog(LogTrace, "NP_GetMIMEDescription");
    return kMimeDescription;
}

const char* NP_GetPluginVersion(void)
{
    zmkLog(LogTrace, "NP_GetPluginVersion");
    return ZEMKO_VERSION;
}

// Answers without an instance, so only the two texts are available. Other variables give
// NPERR_INVALID_PARAM, where NPP_GetValue gives NPERR_GENERIC_ERROR.
NPError NP_GetValue(void*, NPPVariable variable, void* value)
{
    zmkLog(LogTrace, "NP_GetValue");
    return StorePluginText(variable, value) ? NPERR_NO_ERROR : NPERR_INVALID_PARAM;
}

} // extern "C"
