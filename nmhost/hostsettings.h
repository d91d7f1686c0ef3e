#pragma once

#include <QJsonObject>


// The settings store shared with the agent (organization "zemko", application
// "agent"), read afresh on every call.
class CHostSettings
{
public:
    // What the page reads at once: {"scan_mode": n, "selected_scanner": text}.
    static QJsonObject Snapshot();
    // Mode 1 also forgets the selected scanner.
    static void SetScanMode(int mode);
};
