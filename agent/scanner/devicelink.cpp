#include "devicelink.h"

#include "sanelineassembler.h"
#include "statustexts.h"
#include "zemkologger.h"

namespace {

void LogFrame(const CFrameParameters& parameters)
{
    zmkLog(LogTrace, "bytes_per_line is %i", parameters.bytesPerLine);
    zmkLog(LogTrace, "format = %i, channel count = %i, depth = %i width = %i height = %i", int(parameters.format),
           parameters.Channels(), parameters.depth, parameters.pixelsPerLine, parameters.lines);
}

} // namespace

int CDeviceLink::Connect()
{
    int version = 0;
    return m_client.Connect(version) == ScanStatus::Good ? version : 0;
}

ScanStatus CDeviceLink::Open(const std::vector<ScanDevice>& candidates, const std::function<bool()>& current,
                             ScanDevice& device, CScanSources& sources)
{
    Close();
    ScanStatus status = ScanStatus::Invalid;
    for (const ScanDevice& candidate : candidates) {
        sources = CScanSources();
        status = m_client.Open(candidate.name, sources);
        if (status == ScanStatus::Good) {
            m_bOpen = true;
            device = candidate;
            return status;
        }
        // A busy device is the user's, a silent one costs a whole deadline: neither is passed over.
        if (status == ScanStatus::DeviceBusy || status == CSaneClient::kNoAnswer || !current()) {
            LogScanStatus(LogTrace, "sane_open has failed", status);
            break;
        }
        LogScanStatus(LogFailedStep, ("sane_open of " + candidate.name + " has failed, skipped").c_str(), status);
    }
    return status;
}

bool CDeviceLink::Configure(bool scan, const QRect& area, const std::string& source, int& resolution)
{
    if (m_client.Configure(scan, area, source, resolution) != CSaneClient::kNoAnswer)
        return true;
    m_bOpen = false;
    return false;
}

SheetOutcome CDeviceLink::StartFrame(CFrameParameters& parameters)
{
    const ScanStatus status = m_client.Start(parameters);
    if (status == CSaneClient::kNoAnswer) {
        m_bOpen = false;
        return SheetOutcome::Lost;
    }
    if (status != ScanStatus::Good) {
        LogScanStatus(LogTrace, "sane_start has failed", status);
        return status == ScanStatus::NoDocs ? SheetOutcome::NoPaper : SheetOutcome::Failed;
    }
    zmkLog(LogTrace, "format is %i", int(parameters.format));
    if (!CSaneLineAssembler::CheckFrame(parameters))
        return SheetOutcome::Failed;
    LogFrame(parameters);
    return SheetOutcome::Done;
}

ScanStatus CDeviceLink::ReadFrame(CSaneLineAssembler& lines, const std::function<bool()>& stop)
{
    ScanStatus status = ScanStatus::Good;
    std::vector<unsigned char> chunk;
    while (status == ScanStatus::Good && !stop()) {
        status = m_client.Read(chunk);
        zmkLog(LogTrace, "sane_read %s (%i) recv length = %zu", CStatusTexts::Text(status).c_str(), int(status),
               chunk.size());
        if (status == CSaneClient::kNoAnswer) {
            m_bOpen = false;
            break;
        }
        if ((status == ScanStatus::Good || status == ScanStatus::Eof) && lines.Add(chunk) != ScanStatus::Good)
            status = ScanStatus::NoMemory;
    }
    return status;
}

void CDeviceLink::CancelFrame()
{
    if (m_bOpen && m_client.Cancel() == CSaneClient::kNoAnswer)
        m_bOpen = false;
}

void CDeviceLink::Close()
{
    if (!m_bOpen)
        return;
    m_client.Close();
    m_bOpen = false;
}
