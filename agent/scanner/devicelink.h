#pragma once

#include <QRect>
#include <functional>
#include <string>
#include <vector>

#include "frameparameters.h"
#include "saneclient.h"
#include "scandevice.h"
#include "scansources.h"
#include "sheetoutcome.h"

class CSaneLineAssembler;

// The open device of a scan session, over the scan worker: opening the first device that
// opens, options, frames and their bytes, closing. Used on the session's SANE thread only;
// a worker that stops answering leaves no device open.
class CDeviceLink
{
public:
    // SANE's version code of the worker; 0 when SANE could not be initialised.
    int Connect();
    // Opens the first of `candidates` that opens; a busy or silent device, or a cycle that is
    // over (`current` false), ends the search. `device` and `sources` describe what opened.
    ScanStatus Open(const std::vector<ScanDevice>& candidates, const std::function<bool()>& current,
                    ScanDevice& device, CScanSources& sources);
    // Applies source and colour mode, with `scan` also area and resolution; false when the worker was lost.
    bool Configure(bool scan, const QRect& area, const std::string& source, int& resolution);
    SheetOutcome StartFrame(CFrameParameters& parameters);
    // Reads the frame into `lines` until it ends, fails or `stop` holds.
    ScanStatus ReadFrame(CSaneLineAssembler& lines, const std::function<bool()>& stop);
    void CancelFrame();
    void Close();
    // Lets the worker end; used when the session ends.
    void Stop() { m_client.Stop(); }
    // Any thread: ends the worker at once, so that a command waiting on it returns.
    void Interrupt() { m_client.Interrupt(); }

private:
    CSaneClient m_client;
    bool m_bOpen = false;
};
