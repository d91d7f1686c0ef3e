#pragma once

#include "npruntime.h"

// Whether the page that holds an instance may use the plug-in: its origin against
// the allowed origins, decided once per instance on first use.
class CPageGate
{
public:
    explicit CPageGate(NPP npp);

    // Plug-in thread only; logs a refused origin once at level 2.
    bool Allows();

private:
    enum class Access { Unknown, Allowed, Refused };

    NPP m_npp;
    Access m_access;
};
