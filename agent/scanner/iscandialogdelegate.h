#pragma once

#include <QtPlugin>

// What the scan window asks of the scanner: its buttons and its closing.
class IScanDialogDelegate
{
public:
    virtual void OnPreview() = 0;
    virtual void OnScan() = 0;
    virtual void OnClose() = 0;
    // The stop button of a running document feeder stack.
    virtual void OnStopStack() = 0;

protected:
    ~IScanDialogDelegate() = default;
};

Q_DECLARE_INTERFACE(IScanDialogDelegate, "IScanDialogDelegate")
