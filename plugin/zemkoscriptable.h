#pragma once

#include <string>

#include "basenpobject.h"
#include "ipcclient.h"
#include "pagegate.h"

// The object page JavaScript sees for the embedded element: eight methods and
// the property "version". Checks the arguments and hands requests to its client.
// On a page whose origin is not allowed, and once its instance has ended, every
// method fails as a refused call; "version" stays readable.
class CZemkoScriptable : public CBaseNpObject
{
public:
    explicit CZemkoScriptable(NPP npp);
    ~CZemkoScriptable() override;

    bool HasMethod(NPIdentifier name) override;
    bool HasProperty(NPIdentifier name) override;
    bool GetProperty(NPIdentifier name, NPVariant* result) override;
    bool Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result) override;

    // Int32 as is, Double truncated toward zero (NaN and values outside the
    // int32 range give -1), every other type -1.
    static int32_t GetIntFromNpVariant(NPVariant variant);

    // The browser destroys the instance; page script may still hold this object.
    void EndInstance();

    static NPObject* NP_Allocate(NPP npp, NPClass* aClass);
    static NPClass _npclass;

private:
    bool Serves();
    bool DoScan(const NPVariant* args, uint32_t argCount, NPVariant* result);
    bool SelectScanner(const NPVariant* args, uint32_t argCount);
    bool GetScanMode(NPVariant* result);
    bool LoadDesktop();
    bool GetSelectedScanner(const NPVariant* args, uint32_t argCount, NPVariant* result);
    bool StopScan(const NPVariant* args, uint32_t argCount);
    bool DoPrint(const NPVariant* args, uint32_t argCount);
    bool SetScanMode(const NPVariant* args, uint32_t argCount);

    NPP m_npp;  // null once the instance has ended
    CIpcClient m_client;
    CPageGate m_gate;
};
