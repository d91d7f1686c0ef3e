#pragma once

#include <QString>

#include "npruntime.h"

// The origin of the page that holds an instance, read from the browser: the
// page's window, its "location" object and that object's "href".
class CPageOrigin
{
public:
    // "scheme://host[:port]" or "file://"; empty when the browser does not tell.
    // Plug-in thread only.
    static QString Read(NPP npp);

private:
    static NPObject* ObjectProperty(NPP npp, NPObject* object, const char* name);
    static QString TextProperty(NPP npp, NPObject* object, const char* name);
};
