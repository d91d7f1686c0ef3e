#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <queue>
#include <set>
#include <string>

#include "exchangeslots.h"
#include "ihost.h"
#include "inlinepagesink.h"
#include "printjob.h"
#include "serviceexchange.h"
#include "wirecodes.h"
#include "workfolder.h"

struct soap;
class _ns1__renderForPrintingResponseElement;

// The download of a document rendered for printing (renderForPrinting): its pages,
// streamed MTOM parts and inline ones alike, become page files of the print folder,
// within limits on their count and size.
class CPrintDownload : public IInlinePageSink
{
public:
    // What the service may send for one print job; beyond it the job fails.
    static constexpr size_t MaxPrintPages = 200;
    static constexpr uint64_t MaxPageBytes = 64ull * 1024 * 1024;
    // All bytes of one answer, pages and whatever else it holds.
    static constexpr uint64_t MaxAnswerBytes = 256ull * 1024 * 1024;

    // Rendered print pages are created in `printFolder`.
    CPrintDownload(IHost* host, CWorkFolder printFolder);

    // kServiceDone rendered (files may still be empty), kServiceFailed failed.
    int Load(CPrintJob& job, std::queue<std::string>& files, const ServiceLimits& limits, CExchangeSlots& exchanges);

    // A new page file in the print folder, open for writing; null on failure.
    FILE* CreatePageFile(std::string& name);

    // Streaming callbacks of the SOAP runtime; the object is the exchange's user pointer.
    // Parts the answer does not name are read and dropped, never stored.
    void* mime_write_open(soap* context, void* handle, const char* id, const char* type, const char* description);
    static int mime_write(soap* context, void* handle, const char* buffer, size_t length);
    static void mime_write_close(soap* context, void* handle);

    // Inline pages, written to their page files as they are decoded.
    void* OpenInlinePage(soap* context) override;
    int WriteInlinePage(soap* context, void* page, const char* bytes, size_t length) override;
    void CloseInlinePage(soap* context, void* page) override;

private:
    void PrepareContext(soap* context);
    bool NamedByAnswer(const char* partId) const;
    bool AnswerWithinLimits(const _ns1__renderForPrintingResponseElement& response) const;
    void* OpenPageFile(soap* context, std::queue<std::string>& files);
    void CloseOpenPrintFiles();
    void DiscardPrintFiles();
    void ReportPrintState(int connection, PrintState state, const std::wstring* description);

    IHost* m_pHost;
    const CWorkFolder m_printFolder;
    std::queue<std::string> m_printFiles;   // the MTOM parts' page files, in arrival order
    std::queue<std::string> m_inlineFiles;  // the inline pages' page files, in document order
    std::set<void*> m_openPrintFiles;  // page files the runtime has not closed yet
    bool m_bPrintFileFailed = false;   // a page file could not be written completely
    size_t m_nPrintParts = 0;          // parts of the answer being read
    _ns1__renderForPrintingResponseElement* m_pPrintAnswer = nullptr;
};
