#pragma once

#include <QRect>
#include <sane/sane.h>

// The SANE options the scanner uses on an open device: finding them, reading
// and writing values, and applying the scan area and resolution before a scan.
class CSaneOptions
{
public:
    void FetchOptions(SANE_Handle handle);

    int GetIntProperty(SANE_Handle handle, int option);
    // True only when the device kept exactly the value sent.
    bool SetIntProperty(SANE_Handle handle, int option, int value);
    bool SetStringProperty(SANE_Handle handle, int option, const char* value);
    // `area` is in percent of the preview; `resolution` keeps the last accepted dpi.
    void SetZemkoOptions(SANE_Handle handle, const QRect& area, int& resolution);

    int ModeIndex() const { return m_nMode; }
    // -1 when the open device has no "source" option.
    int SourceIndex() const { return m_nSource; }

private:
    void StoreIndex(int option, const SANE_Option_Descriptor* descriptor);
    void SetArea(SANE_Handle handle, const QRect& area);
    void SetResolution(SANE_Handle handle, int& resolution);

    // -1: the open device has no such option.
    int m_nResolution = -1;
    int m_nTlX = -1;
    int m_nTlY = -1;
    int m_nBrX = -1;
    int m_nBrY = -1;
    int m_nMode = -1;
    int m_nSource = -1;
};
