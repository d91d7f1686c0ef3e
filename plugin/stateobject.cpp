/*
 * Carries one state to a page callback: native code fills the values through the setters, and the
 * browser reads them back by name through HasProperty and GetProperty.
 */
#include "stateobject.h"

#include "npvariantstring.h"

namespace {

// The order must match the enum below, because a position found here is used as its value: "Info"
// stands at 1, which is kInfo.
const char* const kProperties[] = {"State", "Info", "Description"};
enum { kState, kInfo, kDescription, kPropertyCount };

} // namespace

NPClass CStateObject::_npclass = CBaseNpObject::MakeClass(CStateObject::NP_Allocate);

CStateObject::CStateObject(NPP) : m_nState(0), m_nInfo(0)
{
}

CStateObject::~CStateObject() = default;

NPObject* CStateObject::NP_Allocate(NPP npp, NPClass*)
{
    return new CStateObject(npp);
}

void CStateObject::SetState(int32_t value)
{
    m_nState = value;
}

void CStateObject::SetInfo(int32_t value)
{
    m_nInfo = value;
}

void CStateObject::SetDescription(const wchar_t* text)
{
    // Assigning a null pointer to a wstring is undefined, so null becomes an empty text.
    m_strDescription = text ? text : L"";
}

bool CStateObject::HasProperty(NPIdentifier name)
{
    return NameIndex(name, kProperties, kPropertyCount) >= 0;
}

bool CStateObject::GetProperty(NPIdentifier name, NPVariant* result)
{
    switch (NameIndex(name, kProperties, kPropertyCount)) {
    case kState:
        Int32ToNpVariant(m_nState, result);
        return true;
    case kInfo:
        Int32ToNpVariant(m_nInfo, result);
        return true;
    case kDescription:
        return StringToNpVariant(m_strDescription, result);
    default:
        return false;
    }
}
