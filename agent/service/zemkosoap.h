#pragma once

// agent/service: the fax service client (page upload, print rendering download), its
// settings and the service description the proxy is generated from.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <string>
#include <vector>

#include "exchangeslots.h"
#include "ihost.h"
#include "pageupload.h"
#include "postjob.h"
#include "printdownload.h"
#include "printjob.h"
#include "serviceexchange.h"
#include "workfolder.h"

// Client of the fax service: page upload and print rendering download. Every call
// builds and destroys its own SOAP context; attachments stream from and to the work
// folders, through their descriptors.
class CZemkoSoap
{
public:
    static constexpr size_t MaxPrintPages = CPrintDownload::MaxPrintPages;
    static constexpr uint64_t MaxPageBytes = CPrintDownload::MaxPageBytes;
    static constexpr uint64_t MaxAnswerBytes = CPrintDownload::MaxAnswerBytes;

    // Pages to upload are read from the one of `pageFolders` that holds them; rendered
    // print pages are created in `printFolder`.
    CZemkoSoap(IHost* host, std::vector<CWorkFolder> pageFolders, CWorkFolder printFolder);

    // kServiceDone accepted, kServiceStopped stopped by Abort, kServiceFailed any other failure.
    int SendFileViaSop(CPostJob& job);
    // kServiceDone rendered (files may still be empty), kServiceFailed failed.
    int LoadImagesForPrint(CPrintJob& job, std::queue<std::string>& files);
    int GetCurrentJobId();
    void Abort();
    // Bounds for connecting and for silence while sending or receiving; 30 s and 120 s
    // unless changed (tests shorten them).
    void SetTimeouts(int connectSeconds, int silenceSeconds);
    // Bounds of a whole exchange: an upload may take `uploadBase` plus `uploadPerMiB`
    // for every MiB begun, a print download `print`; 120 s, 1 s and 300 s unless
    // changed (tests shorten them).
    void SetDeadlines(std::chrono::milliseconds uploadBase, std::chrono::milliseconds uploadPerMiB,
                      std::chrono::milliseconds print);
    std::chrono::milliseconds UploadDeadline(uint64_t fileSize) const { return m_limits.UploadDeadline(fileSize); }
    // Ends the exchanges in progress and every later one at once; for the agent's exit.
    void CancelExchanges() { m_slots.Close(); }

private:
    ServiceLimits m_limits;
    CExchangeSlots m_slots;
    CPageUpload m_upload;
    CPrintDownload m_print;
};
