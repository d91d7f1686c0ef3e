#pragma once

#include <string>

#include "npruntime.h"

// Holds a page callback function and calls it with a state object or a text.
// Every operation calls into the browser: plug-in thread only.
class CZemkoNotifier
{
public:
    CZemkoNotifier(NPP npp, NPObject* callback);
    ~CZemkoNotifier();
    CZemkoNotifier(const CZemkoNotifier&) = delete;
    CZemkoNotifier& operator=(const CZemkoNotifier&) = delete;

    void OnScanState(int32_t state, int32_t info, const wchar_t* description);
    void OnPrintState(int32_t state, const wchar_t* description);
    void OnSelectState(std::wstring text);

    void Invoke(NPObject* callback, NPObject* argument);

private:
    void DeliverState(int32_t state, int32_t info, const wchar_t* description);
    void InvokeWith(NPObject* callback, NPVariant& argument);

    NPP m_npp;
    NPObject* m_pCallback;
};
