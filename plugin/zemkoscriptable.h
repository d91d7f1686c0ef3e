#pragma once

#include <string>
#include <vector>

#include "argumentrules.h"
#include "basenpobject.h"
#include "pageclient.h"
#include "pagegate.h"

// The object page JavaScript sees for the embedded element: eight methods and
// the property "version". Checks the arguments by the shared rules and hands
// requests to its client.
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

    // The browser destroys the instance; page script may still hold this object.
    void EndInstance();

    static NPObject* NP_Allocate(NPP npp, NPClass* aClass);
    static NPClass _npclass;

private:
    bool Serves();
    // One of ZEMKO_ARRAY_METHODS whose arguments the rules have accepted.
    bool Call(int method, const std::vector<PageValue>& values, const NPVariant* args, NPVariant* result);
    bool DoScan(const std::vector<PageValue>& values, const NPVariant& callback, NPVariant* result);

    NPP m_npp;  // null once the instance has ended
    CPageClient m_client;
    CPageGate m_gate;
};
