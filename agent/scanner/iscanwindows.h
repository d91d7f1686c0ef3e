#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "scandevice.h"

// What the scan flow shows the user, on the GUI thread. The windows answer through the
// flow's slots (chosen, preview asked, scan asked, stop, closed); the flow never reads a
// window's state.
// Implementers are always destroyed as their own class, hence no virtual destructor.
class IScanWindows
{
public:
    // While the devices are being listed.
    virtual void ShowWaiting() = 0;
    virtual void HideWaiting() = 0;
    virtual void ShowChoice(const std::vector<ScanDevice>& devices) = 0;
    // Nothing was found: why, one line per likely cause with what to do.
    virtual void ShowNoScanner(const QStringList& reasons) = 0;
    // A fresh listing for a choice that may be on the screen.
    virtual void UpdateChoice(const std::vector<ScanDevice>& devices) = 0;
    // The device is open: the scan window with its paper sources (none: no choice).
    virtual void ShowScanWindow(const std::vector<std::string>& sources, const std::string& source) = 0;
    virtual void HideScanWindow() = 0;
    // `fed`: the preview came from a feeder and took a sheet.
    virtual void ShowPreview(const QByteArray& png, bool fed) = 0;
    // A line of text over the preview (the feeder had nothing, say); empty hides it.
    virtual void ShowStatus(const QString& text) = 0;
    // "Page N" of the running stack, `blanks` left out so far.
    virtual void ShowStackPage(int page, int blanks) = 0;
    // A stack is over; `hide` when the cycle ends with it.
    virtual void EndStack(bool hide) = 0;

protected:
    ~IScanWindows() = default;
};
