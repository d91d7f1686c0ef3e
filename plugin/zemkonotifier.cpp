/*
 * Turns native states into calls of a page function. Scan and print states travel in a new
 * CStateObject, a chosen scanner as plain text, and both end in InvokeWith, which gives up the
 * argument after the call. The callback is retained for the notifier's whole life.
 */
#include "zemkonotifier.h"

#include "npn_gate.h"
#include "npvariantstring.h"
#include "stateobject.h"
#include "zemkologger.h"

CZemkoNotifier::CZemkoNotifier(NPP npp, NPObject* callback) : m_npp(npp), m_pCallback(callback)
{
    NPN_RetainObject(m_pCallback);
}

CZemkoNotifier::~CZemkoNotifier()
{
    zmkLog(LogTrace, "~CZemkoNotifier");
    NPN_ReleaseObject(m_pCallback);
}

void CZemkoNotifier::OnScanState(int32_t state, int32_t info, const wchar_t* description)
{
    zmkLog(LogTrace, "OnScanState");
    DeliverState(state, info, description);
}

void CZemkoNotifier::OnPrintState(int32_t state, const wchar_t* description)
{
    // A print state has no info value, so the page reads Info as 0.
    DeliverState(state, 0, description);
}

void CZemkoNotifier::OnSelectState(std::wstring text)
{
    zmkLog(LogTrace, "OnSelectState");
    NPVariant argument;
    // On failure the variant is Null and owns nothing, so there is nothing to release.
    if (StringToNpVariant(text, &argument))
        InvokeWith(m_pCallback, argument);
}

void CZemkoNotifier::DeliverState(int32_t state, int32_t info, const wchar_t* description)
{
    NPObject* object = NPN_CreateObject(m_npp, &CStateObject::_npclass);
    if (!object)
        return;
    CStateObject* stateObject = static_cast<CStateObject*>(object);
    stateObject->SetState(state);
    stateObject->SetInfo(info);
    stateObject->SetDescription(description);
    Invoke(m_pCallback, object);
}

void CZemkoNotifier::Invoke(NPObject* callback, NPObject* argument)
{
    NPVariant variant;
    variant.type = NPVariantType_Object;
    variant.value.objectValue = argument;
    InvokeWith(callback, variant);
}

void CZemkoNotifier::InvokeWith(NPObject* callback, NPVariant& argument)
{
    NPVariant result;
    // The result is released only after a successful call, since a failed one may leave it unset.
    if (NPN_InvokeDefault(m_npp, callback, &argument, 1, &result))
        NPN_ReleaseVariantValue(&result);
    // Gives back the reference of the argument: a state object the page did not keep is freed here.
    NPN_ReleaseVariantValue(&argument);
}
