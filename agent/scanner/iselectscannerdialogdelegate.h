#pragma once

#include <QtPlugin>
#include <string>

// What the selection window reports: the model the user confirmed.
class ISelectScannerDialogDelegate
{
public:
    virtual void OnSelectScanner(std::string model) = 0;

protected:
    ~ISelectScannerDialogDelegate() = default;
};

Q_DECLARE_INTERFACE(ISelectScannerDialogDelegate, "ISelectScannerDialogDelegate")
