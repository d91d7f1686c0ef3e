/*
 * Fixes the basic types, enum values and error codes that the plug-in and the browser exchange as
 * raw binary data. Both sides are compiled separately, so field order, field widths and numeric
 * values are a contract and must not be changed to suit this code. The scripting types and the
 * function tables build on these declarations.
 */
#pragma once

// The NPAPI types and constants this plug-in uses, declared from the public
// interface for Linux x86-64 (no SDK is installed on the build hosts).

#include <cstdint>

extern "C" {

typedef int16_t NPError;
typedef int16_t NPReason;
typedef unsigned char NPBool;
typedef char* NPMIMEType;
typedef void* NPRegion;
typedef void NPMenu;

// One per plug-in instance, shared by both sides: pdata belongs to the plug-in, which keeps its
// CZemkoPlugin there, and ndata belongs to the browser.
typedef struct _NPP {
    void* pdata;
    void* ndata;
} NPP_t;
typedef NPP_t* NPP;

typedef struct _NPSavedData {
    int32_t len;
    void* buf;
} NPSavedData;

typedef struct _NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    uint32_t end;
    uint32_t lastmodified;
    void* notifyData;
    const char* headers;
} NPStream;

typedef struct _NPByteRange {
    int32_t offset;
    uint32_t length;
    struct _NPByteRange* next;
} NPByteRange;

typedef struct _NPRect {
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
} NPRect;

// The numbers travel through the interface, so the gaps must stay.
typedef enum {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2,
    NPPVpluginWindowBool = 3,
    NPPVpluginTransparentBool = 4,
    NPPVpluginNeedsXEmbed = 14,
    NPPVpluginScriptableNPObject = 15,
} NPPVariable;

typedef enum {
    NPNVxDisplay = 1,
    NPNVxtAppContext = 2,
    NPNVWindowNPObject = 15,
    NPNVPluginElementNPObject = 16,
} NPNVariable;

typedef enum {
    NPNURLVCookie = 501,
    NPNURLVProxy = 502,
} NPNURLVariable;

typedef enum {
    // The unnumbered entries count on from 1, so NPCoordinateSpaceFlippedScreen is 5.
    NPCoordinateSpacePlugin = 1,
    NPCoordinateSpaceWindow,
    NPCoordinateSpaceFlippedWindow,
    NPCoordinateSpaceScreen,
    NPCoordinateSpaceFlippedScreen,
} NPCoordinateSpace;

typedef enum {
    NPFocusNext = 0,
    NPFocusPrevious = 1,
} NPFocusDirection;

#define NP_EMBED 1
#define NP_FULL 2

#define NPERR_NO_ERROR 0
#define NPERR_GENERIC_ERROR 1
#define NPERR_INVALID_INSTANCE_ERROR 2
#define NPERR_INVALID_FUNCTABLE_ERROR 3
#define NPERR_MODULE_LOAD_FAILED_ERROR 4
#define NPERR_OUT_OF_MEMORY_ERROR 5
#define NPERR_INVALID_PLUGIN_ERROR 6
#define NPERR_INVALID_PLUGIN_DIR_ERROR 7
#define NPERR_INCOMPATIBLE_VERSION_ERROR 8
#define NPERR_INVALID_PARAM 9

#define NP_VERSION_MAJOR 0
#define NP_VERSION_MINOR 27

// Minor versions from which the host offers a feature.
#define NPVERS_HAS_STREAMOUTPUT 8
// Compared with the low byte of the host's version: a host with minor version 8 is refused
// notification, one with 9 gets it.
#define NPVERS_HAS_NOTIFICATION 9

} // extern "C"
