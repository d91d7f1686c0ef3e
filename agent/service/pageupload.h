#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exchangeslots.h"
#include "ihost.h"
#include "postjob.h"
#include "serviceexchange.h"
#include "workfolder.h"

struct soap;
class ns1__xBinaryAttachment;

// The upload of one page into a fax message (addDocumentToFax), streamed from its
// file with progress, and its outcome reported to the page's connection.
class CPageUpload
{
public:
    // Pages to upload are read from the one of `pageFolders` that holds them.
    CPageUpload(IHost* host, std::vector<CWorkFolder> pageFolders);

    // kServiceDone accepted, kServiceStopped stopped by Abort, kServiceFailed any other failure.
    int Send(CPostJob& job, const ServiceLimits& limits, CExchangeSlots& exchanges);
    int CurrentJobId() const { return m_currentJobId.load(); }
    // Ends the running upload's reading; the caller cancels its exchange.
    void Abort() { m_bAbort = true; }

    // MD5 of a whole page of the page folders as 32 lowercase hex digits, and its
    // size; empty and 0 when it cannot be read there (a link is not followed).
    std::pair<std::string, uint64_t> GetMd5hash(const std::string& path) const;
    // Opens a page of the page folders as the attachment's stream handle; 0, or -1
    // with the context's error set.
    int OpenData(soap* context, const std::string& path, ns1__xBinaryAttachment* attachment);

    // Streaming callbacks of the SOAP runtime; the object is the exchange's user pointer.
    static void* mime_read_open(soap* context, void* handle, const char* id, const char* type,
                                const char* description);
    static size_t mime_read(soap* context, void* handle, char* buffer, size_t length);
    static void mime_read_close(soap* context, void* handle);

private:
    int SendFile(CPostJob& job, const ServiceLimits& limits, CExchangeSlots& exchanges);
    // A page of the page folders opened for reading without following a link; -1
    // when no page folder holds it or it cannot be opened.
    int OpenPage(const std::string& path) const;
    int ReportOutcome(int code, bool accepted, const std::wstring* description);
    void ReportProgress(size_t requested);

    IHost* m_pHost;
    const std::vector<CWorkFolder> m_pageFolders;
    CPostJob m_currentJob;
    std::atomic<int> m_currentJobId{0};  // read by connection threads during an upload
    uint64_t m_totalSize = 0;
    uint64_t m_sentSize = 0;
    uint64_t m_lastPercent = 0;
    std::atomic<bool> m_bAbort{false};
};
