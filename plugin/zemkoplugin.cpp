#include "zemkoplugin.h"

#include "npn_gate.h"
#include "zemkologger.h"
#include "zemkoscriptable.h"

const std::string CZemkoPlugin::m_strPluginName = "Agent Zemko";
const std::string CZemkoPlugin::m_strPluginDescription = "Agent Zemko";

CZemkoPlugin::CZemkoPlugin(NPP npp) : m_npp(npp), m_bInitialized(false), m_pScriptableObject(nullptr)
{
    zmkLog(4, "CZemkoPlugin");
    Initialize();
}

CZemkoPlugin::~CZemkoPlugin()
{
    zmkLog(4, "~CZemkoPlugin");
    if (!m_pScriptableObject)
        return;
    // Page script may keep the object beyond the instance: its client ends now.
    static_cast<CZemkoScriptable*>(m_pScriptableObject)->EndInstance();
    NPN_ReleaseObject(m_pScriptableObject);
}

bool CZemkoPlugin::Initialize()
{
    zmkLog(4, "Initialize");
    m_bInitialized = true;
    CreateScriptableObject();
    return m_bInitialized;
}

bool CZemkoPlugin::Initialized() const
{
    zmkLog(4, "Initialized");
    return m_bInitialized;
}

bool CZemkoPlugin::CreateScriptableObject()
{
    zmkLog(4, "CreateScriptableObject");
    m_pScriptableObject = NPN_CreateObject(m_npp, &CZemkoScriptable::_npclass);
    return m_pScriptableObject != nullptr;
}

NPObject* CZemkoPlugin::GetScriptableObject()
{
    zmkLog(4, "GetScriptableObject");
    if (m_pScriptableObject)
        NPN_RetainObject(m_pScriptableObject);
    return m_pScriptableObject;
}

const char* CZemkoPlugin::GetPluginName()
{
    zmkLog(4, "GetPluginName");
    return m_strPluginName.c_str();
}

const char* CZemkoPlugin::GetPluginDescription()
{
    zmkLog(4, "GetPluginDescription");
    return m_strPluginDescription.c_str();
}
