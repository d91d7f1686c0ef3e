/*
 * Walks from the page's window to its location and on to the href through browser calls, then has
 * COriginPolicy reduce the address to an origin. A step that fails ends the walk with an empty
 * string.
 */
#include "pageorigin.h"

#include "npn_gate.h"
#include "originpolicy.h"

QString CPageOrigin::Read(NPP npp)
{
    if (!npp || !HostOffersPageObjects())
        return QString();
    NPObject* window = nullptr;
    if (NPN_GetValue(npp, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || !window)
        return QString();
    NPObject* location = ObjectProperty(npp, window, "location");
    // The location carries a reference of its own, so the window can go before the null check and
    // neither path leaks it.
    NPN_ReleaseObject(window);
    if (!location)
        return QString();
    QString href = TextProperty(npp, location, "href");
    NPN_ReleaseObject(location);
    return COriginPolicy::OriginOf(href);
}

NPObject* CPageOrigin::ObjectProperty(NPP npp, NPObject* object, const char* name)
{
    NPVariant value;
    if (!NPN_GetProperty(npp, object, NPN_GetStringIdentifier(name), &value))
        return nullptr;
    if (value.type != NPVariantType_Object) {
        // A value of another type, such as a string, may own browser memory.
        NPN_ReleaseVariantValue(&value);
        return nullptr;
    }
    // The variant's reference becomes the caller's.
    return value.value.objectValue;
}

QString CPageOrigin::TextProperty(NPP npp, NPObject* object, const char* name)
{
    NPVariant value;
    if (!NPN_GetProperty(npp, object, NPN_GetStringIdentifier(name), &value))
        return QString();
    QString text;
    if (value.type == NPVariantType_String)
        text = QString::fromUtf8(value.value.stringValue.UTF8Characters,
                                 static_cast<int>(value.value.stringValue.UTF8Length));
    // Only now: fromUtf8 has copied the characters that this frees.
    NPN_ReleaseVariantValue(&value);
    return text;
}
