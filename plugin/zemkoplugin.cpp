/*
 * Ties a plug-in instance to its scriptable object: construction has the browser create it,
 * GetScriptableObject hands out counted references, and destruction ends the object's client
 * before it gives back the instance's own reference.
 */
#include "zemkoplugin.h"

#include "npn_gate.h"
#include "zemkologger.h"
#include "zemkoscriptable.h"

const std::string CZemkoPlugin::m_strPluginName = "Agent Zemko";
const std::string CZemkoPlugin::m_strPluginDescription = "Agent Zemko";

CZemkoPlugin::CZemkoPlugin(NPP npp) : m_npp(npp), m_bInitialized(false), m_pScriptableObject(nullptr)
{
    zmkLog(LogTrace, "CZemkoPlugin");
    Initialize();
}

CZemkoPlugin::~CZemkoPlugin()
{
    zmkLog(LogTrace, "~CZemkoPlugin");
    if (!m_pScriptableObject)
        return;
    // Page script may keep the object beyond the instance: its client ends now.
    static_cast<CZemkoScriptable*>(m_pScriptableObject)->EndInstance();
    // Drops only this instance's reference; the object lives on while page script holds others.
    NPN_ReleaseObject(m_pScriptableObject);
}

bool CZemkoPlugin::Initialize()
{
    zmkLog(LogTrace, "Initialize");
    m_bInitialized = true;
    CreateScriptableObject();
    return m_bInitialized;
}

bool CZemkoPlugin::Initialized() const
{
    zmkLog(LogTrace, "Initialized");
    return m_bInitialized;
}

bool CZemkoPlugin::CreateScriptableObject()
{
    zmkLog(LogTrace, "CreateScriptableObject");
    // The browser allocates through the class's NP_Allocate, so the object's page client is built
    // during this call.
    m_pScriptableObject = NPN_CreateObject(m_npp, &CZemkoScriptable::_npclass);
    return m_pScriptableObject != nullptr;
}

NPObject* CZemkoPlugin::GetScriptableObject()
{
    zmkLog(LogTrace, "GetScriptableObject");
    // Without this retain, the caller's release would use up the reference that the destructor
    // gives back.
    if (m_pScriptableObject)
        NPN_RetainObject(m_pScriptableObject);
    return m_pScriptableObject;
}

const char* CZemkoPlugin::GetPluginName()
{
    zmkLog(LogTrace, "GetPluginName");
    return m_strPluginName.c_str();
}

const char* CZemkoPlugin::GetPluginDescription()
{
    zmkLog(LogTrace, "GetPluginDescription");
    return m_strPluginDescription.c_str();
}
