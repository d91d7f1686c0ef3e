#pragma once

#include <QtPlugin>

// What the scan window asks of the scanner: its two buttons and its closing.
class IScanDialogDelegate
{
public:
    virtual void OnPreview() = 0;
    virtual void OnScan() = 0;
    virtual void OnClose() = 0;

protected:
    ~IScanDialogDelegate() = default;
};

Q_DECLARE_INTERFACE(IScanDialogDelegate, "IScanDialogDelegate")
