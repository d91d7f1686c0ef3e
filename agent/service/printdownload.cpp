#include "printdownload.h"

#include <QUrl>

#include <cerrno>
#include <memory>
#include <unistd.h>

#include "serviceresult.h"
#include "servicecall.h"
#include "servicesettings.h"
#include "sigpipeblock.h"
#include "soapMTOMServiceSOAP12BindingProxy.h"
#include "zemkologger.h"

namespace {

CPrintDownload* Owner(soap* context)
{
    return static_cast<CPrintDownload*>(CServiceCall::User(context));
}

// One part of a print answer as it is read; without a file its bytes are dropped.
struct PrintPart {
    FILE* file;
    uint64_t size;
};

PrintPart* AsPart(void* handle)
{
    return static_cast<PrintPart*>(handle);
}

// A part id as the MIME header gives it ("<id>") and as an answer names it
// ("cid:id", percent-encoded) compare equal once reduced to the bare id.
std::string BareId(const char* id)
{
    std::string bare = id ? id : "";
    if (bare.compare(0, 4, "cid:") == 0)
        bare = QUrl::fromPercentEncoding(QByteArray::fromStdString(bare.substr(4))).toStdString();
    if (bare.size() >= 2 && bare.front() == '<' && bare.back() == '>')
        bare = bare.substr(1, bare.size() - 2);
    return bare;
}

// The runtime hands the encoding as an enumeration the header cannot name.
void* mime_write_open_thunk(soap* context, void* handle, const char* id, const char* type, const char* description,
                            soap_mime_encoding)
{
    return Owner(context)->mime_write_open(context, handle, id, type, description);
}

// Writes all bytes, repeating partial writes; false when a write makes no progress.
bool WriteAll(FILE* file, const char* buffer, size_t length)
{
    while (length > 0) {
        const size_t written = fwrite(buffer, 1, length, file);
        if (written == 0)
            return false;
        buffer += written;
        length -= written;
    }
    return true;
}

} // namespace

CPrintDownload::CPrintDownload(IHost* host, CWorkFolder printFolder)
    : m_pHost(host), m_printFolder(std::move(printFolder))
{
}

FILE* CPrintDownload::CreatePageFile(std::string& name)
{
    const int fd = m_printFolder.CreateFile(".png", name);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (fd >= 0 && !file) {
        close(fd);
        m_printFolder.Remove(name);
    }
    return file;
}

void* CPrintDownload::mime_write_open(soap* context, void*, const char* id, const char*, const char*)
{
    if (++m_nPrintParts > MaxPrintPages) {
        zmkLog(LogError, "The answer has more than %zu parts", MaxPrintPages);
        context->error = SOAP_EOM;
        return nullptr;
    }
    if (!NamedByAnswer(id)) {
        zmkLog(LogFailedStep, "Part %s is not named by the answer, dropped", id ? id : "");
        return new PrintPart{nullptr, 0};
    }
    return OpenPageFile(context, m_printFiles);
}

// A page left out would print an incomplete document: failing to store one fails the
// exchange.
void* CPrintDownload::OpenPageFile(soap* context, std::queue<std::string>& files)
{
    std::string name;
    FILE* file = CreatePageFile(name);
    if (!file) {
        zmkLog(LogError, "Cannot create file %s error = %i", name.c_str(), errno);
        context->errnum = errno;
        context->error = SOAP_EOF;
        return nullptr;
    }
    files.push(name);
    PrintPart* part = new PrintPart{file, 0};
    m_openPrintFiles.insert(part);
    return part;
}

void* CPrintDownload::OpenInlinePage(soap* context)
{
    return OpenPageFile(context, m_inlineFiles);
}

int CPrintDownload::WriteInlinePage(soap* context, void* page, const char* bytes, size_t length)
{
    return mime_write(context, page, bytes, length);
}

void CPrintDownload::CloseInlinePage(soap* context, void* page)
{
    mime_write_close(context, page);
}

bool CPrintDownload::NamedByAnswer(const char* partId) const
{
    const std::string bare = BareId(partId);
    for (const PrintPage& page : m_pPrintAnswer->pages)
        if (page.id && BareId(page.id) == bare)
            return true;
    return false;
}

int CPrintDownload::mime_write(soap* context, void* handle, const char* buffer, size_t length)
{
    PrintPart* part = AsPart(handle);
    if (length > MaxPageBytes - part->size) {
        zmkLog(LogError, "A page of the answer is larger than %llu bytes", static_cast<unsigned long long>(MaxPageBytes));
        context->errnum = EFBIG;
        return SOAP_EOM;
    }
    part->size += length;
    if (!part->file || WriteAll(part->file, buffer, length))
        return SOAP_OK;
    context->errnum = errno;
    return SOAP_EOF;
}

void CPrintDownload::mime_write_close(soap* context, void* handle)
{
    CPrintDownload* self = Owner(context);
    const std::unique_ptr<PrintPart> part(AsPart(handle));
    self->m_openPrintFiles.erase(handle);
    // The last buffered bytes are written here: a failure leaves a truncated page.
    if (part->file && fclose(part->file) != 0) {
        zmkLog(LogError, "Cannot write page file error = %i", errno);
        self->m_bPrintFileFailed = true;
    }
}

void CPrintDownload::PrepareContext(soap* context)
{
    context->fmimewriteopen = mime_write_open_thunk;
    context->fmimewrite = mime_write;
    context->fmimewriteclose = mime_write_close;
    // The runtime refuses a list only once it holds more than this many elements.
    context->maxoccurs = MaxPrintPages - 1;
    // Strings of the answer within the answer's own bound; pages are measured as they
    // are read, against their own.
    context->maxlength = static_cast<long>(MaxAnswerBytes);
    // Bounds the whole answer as its bytes arrive, before any page is looked at.
    context->recv_maxlength = MaxAnswerBytes;
}

int CPrintDownload::Load(CPrintJob& job, std::queue<std::string>& files, const ServiceLimits& limits,
                         CExchangeSlots& exchanges)
{
    zmkLog(LogTrace, "LoadImagesForPrint");
    m_printFiles = std::queue<std::string>();
    m_inlineFiles = std::queue<std::string>();
    m_bPrintFileFailed = false;
    m_nPrintParts = 0;

    MTOMServiceSOAP12BindingProxy proxy(SOAP_ENC_MTOM, SOAP_ENC_MTOM);
    soap* context = proxy.soap;
    PrepareContext(context);

    const std::string endpoint = CServiceSettings::ServiceUrl();
    int code = IInlinePageSink::Attach(context, this) ? PrepareExchange(context, endpoint, limits) : SOAP_EOM;
    _ns1__renderForPrintingResponseElement response;
    CServiceCall call(context, this, limits.print, limits.silenceTimeout);
    const CExchangeSlots::Guard entered = exchanges.Enter(CExchangeSlots::Slot::Print, &call);
    m_pPrintAnswer = &response;
    if (code == SOAP_OK) {
        _ns1__renderForPrintingRequestElement request;
        request.apiKey = job.apiKey;
        request.printingRequest = job.printingRequest;
        CSigpipeBlock noSigpipe;
        code = proxy.renderForPrinting(EndpointOrDefault(endpoint), nullptr, &request, response);
    }
    m_pPrintAnswer = nullptr;
    // A part cut off by a broken connection is never closed by the runtime.
    CloseOpenPrintFiles();
    code = ExchangeOutcome(context, code);
    if (context->count > MaxAnswerBytes)
        zmkLog(LogError, "The answer is larger than %llu bytes", static_cast<unsigned long long>(MaxAnswerBytes));
    if (call.Expired())
        zmkLog(LogFailedStep, "print download has run out of time");

    const bool refused = code == SOAP_OK && !response.result;
    const bool rendered = code == SOAP_OK && response.result && !m_bPrintFileFailed &&
                          AnswerWithinLimits(response);
    if (!rendered) {
        DiscardPrintFiles();
        ReportPrintState(job.connection, PrintState::Refused, refused ? response.description : nullptr);
        return kServiceFailed;
    }
    for (; !m_inlineFiles.empty(); m_inlineFiles.pop())
        m_printFiles.push(m_inlineFiles.front());
    if (m_printFiles.empty()) {
        ReportPrintState(job.connection, PrintState::NoPages, nullptr);
        return kServiceDone;
    }
    for (std::queue<std::string> listed = m_printFiles; !listed.empty(); listed.pop())
        files.push(listed.front());
    return kServiceDone;
}

bool CPrintDownload::AnswerWithinLimits(const _ns1__renderForPrintingResponseElement& response) const
{
    if (response.pages.size() > MaxPrintPages) {
        zmkLog(LogError, "The answer has more than %zu pages", MaxPrintPages);
        return false;
    }
    return true;
}

void CPrintDownload::CloseOpenPrintFiles()
{
    for (void* handle : m_openPrintFiles) {
        const std::unique_ptr<PrintPart> part(AsPart(handle));
        if (part->file)
            fclose(part->file);
    }
    m_openPrintFiles.clear();
}

// Pages of a failed exchange are never printed; nobody else would delete them.
void CPrintDownload::DiscardPrintFiles()
{
    for (std::queue<std::string>* files : {&m_printFiles, &m_inlineFiles})
        for (; !files->empty(); files->pop())
            m_printFolder.Remove(files->front());
}

void CPrintDownload::ReportPrintState(int connection, PrintState state, const std::wstring* description)
{
    m_pHost->OnPrintState(connection, state, description ? *description : std::wstring());
}
