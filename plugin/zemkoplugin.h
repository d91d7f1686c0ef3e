#pragma once

#include <string>

#include "npruntime.h"

// One embedded element: holds the instance's scriptable page object.
class CZemkoPlugin
{
public:
    explicit CZemkoPlugin(NPP npp);
    ~CZemkoPlugin();
    CZemkoPlugin(const CZemkoPlugin&) = delete;
    CZemkoPlugin& operator=(const CZemkoPlugin&) = delete;

    bool Initialize();
    bool Initialized() const;

    // The scriptable object with one more reference for the caller; null when
    // the browser gave none.
    NPObject* GetScriptableObject();

    static const char* GetPluginName();
    static const char* GetPluginDescription();

private:
    bool CreateScriptableObject();

    NPP m_npp;
    bool m_bInitialized;
    NPObject* m_pScriptableObject;

    static const std::string m_strPluginName;
    static const std::string m_strPluginDescription;
};
