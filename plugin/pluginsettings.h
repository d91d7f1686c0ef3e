#pragma once

#include <QStringList>

// What the plug-in itself takes from the settings store it shares with the agent:
// how much to log and which pages may use it.
class CPluginSettings
{
public:
    // "log-level": 0 (nothing) when absent or unreadable.
    static int LogLevel();

    // "allowed-origins" when stored (a list, or one text of entries separated by
    // commas or spaces); else the origins of "service-url" and its subdomains.
    static QStringList AllowedOrigins();
};
