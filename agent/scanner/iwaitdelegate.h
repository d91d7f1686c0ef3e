#pragma once

#include <QtPlugin>

// What the waiting dialog asks when a listing is announced, and whom it wakes after.
class IWaitDelegate
{
public:
    virtual bool DeviceScanned() = 0;
    virtual void Continue() = 0;

protected:
    ~IWaitDelegate() = default;
};

Q_DECLARE_INTERFACE(IWaitDelegate, "IWaitDelegate")
