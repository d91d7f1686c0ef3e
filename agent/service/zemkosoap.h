#pragma once

// agent/service: the fax service client (page upload, print rendering download), its
// settings and the service description the proxy is generated from.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ihost.h"
#include "postjob.h"
#include "printjob.h"
#include "serviceresult.h"
#include "wirecodes.h"
#include "workfolder.h"

struct soap;
class CServiceCall;
class ns1__xBinaryAttachment;
class _ns1__renderForPrintingResponseElement;

// Client of the fax service: page upload and print rendering download. Every call
// builds and destroys its own SOAP context; attachments stream from and to the work
// folders, through their descriptors.
class CZemkoSoap
{
public:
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
    std::chrono::milliseconds UploadDeadline(uint64_t fileSize) const;
    // Ends the exchanges in progress and every later one at once; for the agent's exit.
    void CancelExchanges();

    // What the service may send for one print job; beyond it the job fails.
    static constexpr size_t MaxPrintPages = 200;
    static constexpr uint64_t MaxPageBytes = 64ull * 1024 * 1024;

    // MD5 of a whole page of the page folders as 32 lowercase hex digits, and its
    // size; empty and 0 when it cannot be read there (a link is not followed).
    std::pair<std::string, uint64_t> GetMd5hash(const std::string& path) const;
    // A new page file in the print folder, open for writing; null on failure.
    FILE* CreatePageFile(std::string& name);

    // Opens a page of the page folders as the attachment's stream handle; 0, or -1
    // with the context's error set.
    int OpenData(soap* context, const std::string& path, ns1__xBinaryAttachment* attachment);

    // Streaming callbacks of the SOAP runtime; the object is the context's user pointer.
    static void* mime_read_open(soap* context, void* handle, const char* id, const char* type,
                                const char* description);
    static size_t mime_read(soap* context, void* handle, char* buffer, size_t length);
    static void mime_read_close(soap* context, void* handle);
    // Parts the answer does not name are read and dropped, never stored.
    void* mime_write_open(soap* context, void* handle, const char* id, const char* type,
                          const char* description);
    static int mime_write(soap* context, void* handle, const char* buffer, size_t length);
    static void mime_write_close(soap* context, void* handle);

private:
    int SendFile(CPostJob& job);
    // A page of the page folders opened for reading without following a link; -1
    // when no page folder holds it or it cannot be opened.
    int OpenPage(const std::string& path) const;
    int PrepareContext(soap* context, const std::string& endpoint);
    // Makes the exchange reachable for Abort and CancelExchanges until the guard goes.
    using CallSlotGuard = std::unique_ptr<CServiceCall*, std::function<void(CServiceCall**)>>;
    CallSlotGuard Enter(CServiceCall*& slot, CServiceCall* call);
    bool NamedByAnswer(const char* partId) const;
    bool AnswerWithinLimits(const _ns1__renderForPrintingResponseElement& response) const;
    int ReportUploadOutcome(int code, bool accepted, const std::wstring* description);
    void ReportProgress(size_t requested);
    bool StoreInlinePages(const _ns1__renderForPrintingResponseElement& response);
    void CloseOpenPrintFiles();
    void DiscardPrintFiles();
    void ReportPrintState(int connection, PrintState state, const std::wstring* description);

    IHost* m_pHost;
    const std::vector<CWorkFolder> m_pageFolders;
    const CWorkFolder m_printFolder;
    CPostJob m_currentJob;
    std::atomic<int> m_currentJobId{0};  // read by connection threads during an upload
    uint64_t m_totalSize = 0;
    uint64_t m_sentSize = 0;
    uint64_t m_lastPercent = 0;
    std::atomic<bool> m_bAbort{false};
    std::queue<std::string> m_printFiles;
    std::set<void*> m_openPrintFiles;  // page files the runtime has not closed yet
    bool m_bPrintFileFailed = false;   // a page file could not be written completely
    size_t m_nPrintParts = 0;          // parts of the answer being read
    const _ns1__renderForPrintingResponseElement* m_pPrintAnswer = nullptr;
    int m_nConnectTimeout;
    int m_nSilenceTimeout;
    std::chrono::milliseconds m_uploadBase;
    std::chrono::milliseconds m_uploadPerMiB;
    std::chrono::milliseconds m_printLimit;

    std::mutex m_callLock;  // guards the two exchange slots and the closing flag
    CServiceCall* m_pUploadCall = nullptr;
    CServiceCall* m_pPrintCall = nullptr;
    bool m_bClosing = false;
};
