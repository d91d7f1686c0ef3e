#pragma once

#include <string>

#include "basenpobject.h"

// The read-only object a scan or print callback receives: State, Info and
// Description.
class CStateObject : public CBaseNpObject
{
public:
    explicit CStateObject(NPP npp);
    ~CStateObject() override;

    void SetState(int32_t value);
    void SetInfo(int32_t value);
    void SetDescription(const wchar_t* text);

    bool HasProperty(NPIdentifier name) override;
    bool GetProperty(NPIdentifier name, NPVariant* result) override;

    static NPObject* NP_Allocate(NPP npp, NPClass* aClass);
    static NPClass _npclass;

private:
    int32_t m_nState;
    int32_t m_nInfo;
    std::wstring m_strDescription;
};
