#include "zemkosoap.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <tuple>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "servicecall.h"
#include "servicesettings.h"
#include "sigpipeblock.h"
#include "tlshostcheck.h"
#include "soapMTOMServiceSOAP12BindingProxy.h"
// The runtime library links against one global namespace table.
#include "MTOMServiceSOAP12Binding.nsmap"
#include "zemkologger.h"

namespace {

const int ResultAccepted = 0;

// A service that stops answering must not hold the processing or print loop for ever.
const int DefaultConnectTimeout = 30;
const int DefaultSilenceTimeout = 120;
const std::chrono::milliseconds DefaultUploadBase = std::chrono::seconds(120);
const std::chrono::milliseconds DefaultUploadPerMiB = std::chrono::seconds(1);
const std::chrono::milliseconds DefaultPrintLimit = std::chrono::seconds(300);
const uint64_t MiB = 1024 * 1024;

const char* const AttachmentType = "image/png";

CZemkoSoap* Owner(soap* context)
{
    return static_cast<CZemkoSoap*>(CServiceCall::User(context));
}

FILE* AsFile(void* handle)
{
    return static_cast<FILE*>(handle);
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

bool IsHttps(const std::string& endpoint)
{
    return endpoint.compare(0, 8, "https://") == 0;
}

const char* EndpointOrDefault(const std::string& endpoint)
{
    return endpoint.empty() ? nullptr : endpoint.c_str();
}

void LogFault(soap* context, int code)
{
    if (code == SOAP_OK)
        return;
    const char** fault = soap_faultstring(context);
    zmkLog(LogFailedStep, "fax service call failed: %i %s", code, fault && *fault ? *fault : "");
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

CZemkoSoap::CZemkoSoap(IHost* host, std::vector<CWorkFolder> pageFolders, CWorkFolder printFolder)
    : m_pHost(host),
      m_pageFolders(std::move(pageFolders)),
      m_printFolder(std::move(printFolder)),
      m_nConnectTimeout(DefaultConnectTimeout),
      m_nSilenceTimeout(DefaultSilenceTimeout),
      m_uploadBase(DefaultUploadBase),
      m_uploadPerMiB(DefaultUploadPerMiB),
      m_printLimit(DefaultPrintLimit)
{
}

void CZemkoSoap::SetDeadlines(std::chrono::milliseconds uploadBase, std::chrono::milliseconds uploadPerMiB,
                              std::chrono::milliseconds print)
{
    m_uploadBase = uploadBase;
    m_uploadPerMiB = uploadPerMiB;
    m_printLimit = print;
}

std::chrono::milliseconds CZemkoSoap::UploadDeadline(uint64_t fileSize) const
{
    const uint64_t mebibytesBegun = (fileSize + MiB - 1) / MiB;
    return m_uploadBase + m_uploadPerMiB * static_cast<long long>(mebibytesBegun);
}

void CZemkoSoap::CancelExchanges()
{
    std::lock_guard<std::mutex> guard(m_callLock);
    m_bClosing = true;
    for (CServiceCall* call : {m_pUploadCall, m_pPrintCall})
        if (call)
            call->Cancel();
}

CZemkoSoap::CallSlotGuard CZemkoSoap::Enter(CServiceCall*& slot, CServiceCall* call)
{
    std::lock_guard<std::mutex> guard(m_callLock);
    slot = call;
    if (m_bClosing)
        call->Cancel();
    return CallSlotGuard(&slot, [this](CServiceCall** entered) {
        std::lock_guard<std::mutex> leaving(m_callLock);
        *entered = nullptr;
    });
}

void CZemkoSoap::SetTimeouts(int connectSeconds, int silenceSeconds)
{
    m_nConnectTimeout = connectSeconds;
    m_nSilenceTimeout = silenceSeconds;
}

// Time-outs, signal-free sends and, for https, server verification against the system
// trust store plus the configured certificate, for the endpoint's host. Returns the
// runtime's code.
int CZemkoSoap::PrepareContext(soap* context, const std::string& endpoint)
{
    context->connect_timeout = m_nConnectTimeout;
    context->send_timeout = m_nSilenceTimeout;
    context->recv_timeout = m_nSilenceTimeout;
    context->socket_flags = MSG_NOSIGNAL;
    if (!IsHttps(endpoint))
        return SOAP_OK;
    static std::once_flag tlsReady;
    std::call_once(tlsReady, soap_ssl_init);
    const std::string caFile = CServiceSettings::ServiceCaFile();
    const int code = soap_ssl_client_context(context, SOAP_SSL_DEFAULT, nullptr, nullptr,
                                             caFile.empty() ? nullptr : caFile.c_str(), nullptr, nullptr);
    if (code != SOAP_OK)
        return code;
    const std::string host = QUrl(QString::fromStdString(endpoint)).host().toStdString();
    return CTlsHostCheck::Require(context, host) ? SOAP_OK : SOAP_SSL_ERROR;
}

int CZemkoSoap::GetCurrentJobId()
{
    return m_currentJobId.load();
}

void CZemkoSoap::Abort()
{
    m_bAbort = true;
    std::lock_guard<std::mutex> guard(m_callLock);
    if (m_pUploadCall)
        m_pUploadCall->Cancel();
}

std::pair<std::string, uint64_t> CZemkoSoap::GetMd5hash(const std::string& path) const
{
    const int fd = OpenPage(path);
    QFile file;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) || !hash.addData(&file))
        return {std::string(), 0};
    return {hash.result().toHex().toStdString(), static_cast<uint64_t>(file.size())};
}

int CZemkoSoap::OpenPage(const std::string& path) const
{
    for (const CWorkFolder& folder : m_pageFolders)
        if (folder.Holds(path))
            return folder.OpenForReading(path);
    zmkLog(LogError, "%s is not a page of the work folders", path.c_str());
    return -1;
}

FILE* CZemkoSoap::CreatePageFile(std::string& name)
{
    const int fd = m_printFolder.CreateFile(".png", name);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (fd >= 0 && !file) {
        close(fd);
        m_printFolder.Remove(name);
    }
    return file;
}

int CZemkoSoap::SendFileViaSop(CPostJob& job)
{
    zmkLog(LogTrace, "SendFileViaSop");
    m_bAbort = false;
    m_currentJob = job;
    m_currentJobId = job.jobId;
    try {
        return SendFile(job);
    } catch (const std::exception&) {
        zmkLog(LogTrace, " c++ exception during sending");
    } catch (...) {
        zmkLog(LogTrace, " unhandled exception during sending");
    }
    return kServiceFailed;
}

int CZemkoSoap::SendFile(CPostJob& job)
{
    std::string digest;
    std::tie(digest, m_totalSize) = GetMd5hash(job.filePath);
    m_sentSize = 0;
    m_lastPercent = 0;
    m_bAbort = false;
    std::string fileName = BaseName(job.filePath);
    zmkLog(LogTrace, "name of file %s", fileName.c_str());

    ns1__xBinaryAttachment attachment;
    attachment.md5 = &digest;
    attachment.fileName = &fileName;

    const soap_mode mode = SOAP_ENC_MTOM | SOAP_IO_CHUNK;
    MTOMServiceSOAP12BindingProxy proxy(mode, mode);
    soap* context = proxy.soap;
    context->fmimereadopen = mime_read_open;
    context->fmimeread = mime_read;
    context->fmimereadclose = mime_read_close;

    const std::string endpoint = CServiceSettings::ServiceUrl();
    int code = PrepareContext(context, endpoint);
    CServiceCall call(context, this, UploadDeadline(m_totalSize), m_nSilenceTimeout);
    const CallSlotGuard entered = Enter(m_pUploadCall, &call);
    if (m_bAbort)
        call.Cancel();
    if (code == SOAP_OK && OpenData(context, job.filePath, &attachment) != 0)
        code = context->error;
    // Closed here in every case: the runtime does not close the stream when the call
    // fails before the attachment.
    const std::unique_ptr<FILE, int (*)(FILE*)> stream(AsFile(attachment.__ptr), fclose);

    _ns1__addDocumentToFaxResponseElement response;
    if (code == SOAP_OK) {
        _ns1__addDocumentToFaxRequestElement request;
        request.scanImage = &attachment;
        request.apiKey = job.apiKey;
        request.messageId = job.messageId;
        CSigpipeBlock noSigpipe;
        code = proxy.addDocumentToFax(EndpointOrDefault(endpoint), nullptr, &request, response);
    }
    LogFault(context, code);
    if (call.Expired())
        zmkLog(LogFailedStep, "upload has run out of time");
    return ReportUploadOutcome(code, code == SOAP_OK && response.result, response.description);
}

int CZemkoSoap::ReportUploadOutcome(int code, bool accepted, const std::wstring* description)
{
    zmkLog(LogTrace, " soap error =%i, zemko error = %i", code, accepted ? 1 : 0);
    const int connection = m_currentJob.connection;
    if (accepted) {
        zmkLog(LogTrace, "file has sent succesfully");
        m_pHost->OnScanState(connection, ScanState::Uploaded, 0, std::wstring());
        return ResultAccepted;
    }
    if (code != SOAP_OK && m_bAbort)
        return kServiceStopped;
    m_pHost->OnScanState(connection, ScanState::UploadFailed, 0, description ? *description : std::wstring());
    return m_bAbort ? kServiceStopped : kServiceFailed;
}

int CZemkoSoap::OpenData(soap* context, const std::string& path, ns1__xBinaryAttachment* attachment)
{
    const int fd = OpenPage(path);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (!file) {
        if (fd >= 0)
            close(fd);
        zmkLog(LogError, "Cannot open file %s error = %i", path.c_str(), errno);
        context->error = SOAP_EOF;
        return -1;
    }
    attachment->__ptr = reinterpret_cast<unsigned char*>(file);
    attachment->type = const_cast<char*>(AttachmentType);
    struct stat status {};
    const bool sized = fstat(fileno(file), &status) == 0 && status.st_size > 0 && status.st_size <= INT_MAX;
    attachment->__size = sized ? static_cast<int>(status.st_size) : 0;
    if (!sized)
        soap_set_omode(context, SOAP_IO_CHUNK);
    return 0;
}

void* CZemkoSoap::mime_read_open(soap*, void* handle, const char*, const char*, const char*)
{
    zmkLog(LogTrace, "mime_read_open");
    return handle;
}

size_t CZemkoSoap::mime_read(soap* context, void* handle, char* buffer, size_t length)
{
    zmkLog(LogTrace, "mime_read");
    CZemkoSoap* self = Owner(context);
    if (self->m_bAbort) {
        zmkLog(LogTrace, "stop reading");
        // Shut down rather than closed: the runtime still owns the descriptor and
        // closes it itself; every further send fails.
        shutdown(context->socket, SHUT_RDWR);
        return 0;
    }
    self->ReportProgress(length);
    return fread(buffer, 1, length, AsFile(handle));
}

void CZemkoSoap::ReportProgress(size_t requested)
{
    m_sentSize += requested;
    if (m_totalSize == 0)
        return;
    const uint64_t percent = m_sentSize * 100 / m_totalSize;
    if (percent > m_lastPercent && percent <= 100) {
        m_lastPercent = percent;
        m_pHost->OnScanState(m_currentJob.connection, ScanState::Uploading, static_cast<int>(percent), std::wstring());
    }
}

void CZemkoSoap::mime_read_close(soap*, void*)
{
    // The file belongs to SendFileViaSop, which closes it after the call in every case.
    zmkLog(LogTrace, "mime_read_close");
}

void* CZemkoSoap::mime_write_open(soap* context, void*, const char* id, const char*, const char*)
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
    std::string name;
    FILE* file = CreatePageFile(name);
    if (!file) {
        // A page left out would print an incomplete document: fail the exchange.
        zmkLog(LogError, "Cannot create file %s error = %i", name.c_str(), errno);
        context->errnum = errno;
        context->error = SOAP_EOF;
        return nullptr;
    }
    m_printFiles.push(name);
    PrintPart* part = new PrintPart{file, 0};
    m_openPrintFiles.insert(part);
    return part;
}

bool CZemkoSoap::NamedByAnswer(const char* partId) const
{
    const std::string bare = BareId(partId);
    for (const ns1__xBinaryAttachment& page : m_pPrintAnswer->pages)
        if (page.id && BareId(page.id) == bare)
            return true;
    return false;
}

int CZemkoSoap::mime_write(soap* context, void* handle, const char* buffer, size_t length)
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

void CZemkoSoap::mime_write_close(soap* context, void* handle)
{
    CZemkoSoap* self = Owner(context);
    const std::unique_ptr<PrintPart> part(AsPart(handle));
    self->m_openPrintFiles.erase(handle);
    // The last buffered bytes are written here: a failure leaves a truncated page.
    if (part->file && fclose(part->file) != 0) {
        zmkLog(LogError, "Cannot write page file error = %i", errno);
        self->m_bPrintFileFailed = true;
    }
}

int CZemkoSoap::LoadImagesForPrint(CPrintJob& job, std::queue<std::string>& files)
{
    zmkLog(LogTrace, "LoadImagesForPrint");
    m_printFiles = std::queue<std::string>();
    m_bPrintFileFailed = false;
    m_nPrintParts = 0;

    MTOMServiceSOAP12BindingProxy proxy(SOAP_ENC_MTOM, SOAP_ENC_MTOM);
    soap* context = proxy.soap;
    context->fmimewriteopen = mime_write_open_thunk;
    context->fmimewrite = mime_write;
    context->fmimewriteclose = mime_write_close;
    // The runtime refuses a list only once it holds more than this many elements.
    context->maxoccurs = MaxPrintPages - 1;
    // The runtime drops a base64 element past this bound without an error (its length
    // error is overwritten while it looks for an xop:Include after the text), so the
    // page would go unnoticed. Set where no page of an answer within its limit can
    // reach it; inline pages are measured once the answer is read.
    context->maxlength = static_cast<long>(MaxAnswerBytes);
    // Bounds the whole answer as its bytes arrive, before any page is looked at.
    context->recv_maxlength = MaxAnswerBytes;

    const std::string endpoint = CServiceSettings::ServiceUrl();
    int code = PrepareContext(context, endpoint);
    CServiceCall call(context, this, m_printLimit, m_nSilenceTimeout);
    const CallSlotGuard entered = Enter(m_pPrintCall, &call);
    _ns1__renderForPrintingResponseElement response;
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
    LogFault(context, code);
    if (context->count > MaxAnswerBytes)
        zmkLog(LogError, "The answer is larger than %llu bytes", static_cast<unsigned long long>(MaxAnswerBytes));
    if (call.Expired())
        zmkLog(LogFailedStep, "print download has run out of time");

    const bool refused = code == SOAP_OK && !response.result;
    const bool rendered = code == SOAP_OK && response.result && !m_bPrintFileFailed &&
                          AnswerWithinLimits(response) && StoreInlinePages(response);
    if (!rendered) {
        DiscardPrintFiles();
        ReportPrintState(job.connection, PrintState::Refused, refused ? response.description : nullptr);
        return kServiceFailed;
    }
    if (m_printFiles.empty()) {
        ReportPrintState(job.connection, PrintState::NoPages, nullptr);
        return ResultAccepted;
    }
    for (std::queue<std::string> listed = m_printFiles; !listed.empty(); listed.pop())
        files.push(listed.front());
    return ResultAccepted;
}

bool CZemkoSoap::AnswerWithinLimits(const _ns1__renderForPrintingResponseElement& response) const
{
    if (response.pages.size() > MaxPrintPages) {
        zmkLog(LogError, "The answer has more than %zu pages", MaxPrintPages);
        return false;
    }
    for (const ns1__xBinaryAttachment& page : response.pages)
        if (!page.id && page.__size > 0 && static_cast<uint64_t>(page.__size) > MaxPageBytes) {
            zmkLog(LogError, "An inline page of the answer is larger than %llu bytes",
                   static_cast<unsigned long long>(MaxPageBytes));
            return false;
        }
    return true;
}

// Pages sent as inline base64 rather than MTOM parts carry no part id; they are
// written to page files like the streamed ones, after them, in document order.
bool CZemkoSoap::StoreInlinePages(const _ns1__renderForPrintingResponseElement& response)
{
    for (const ns1__xBinaryAttachment& page : response.pages) {
        if (page.id || !page.__ptr || page.__size <= 0)
            continue;
        std::string name;
        FILE* file = CreatePageFile(name);
        if (!file) {
            zmkLog(LogError, "Cannot create file %s error = %i", name.c_str(), errno);
            return false;
        }
        m_printFiles.push(name);
        const bool written = WriteAll(file, reinterpret_cast<const char*>(page.__ptr), page.__size);
        if (fclose(file) != 0 || !written) {
            zmkLog(LogError, "Cannot write file %s error = %i", name.c_str(), errno);
            return false;
        }
    }
    return true;
}

void CZemkoSoap::CloseOpenPrintFiles()
{
    for (void* handle : m_openPrintFiles) {
        const std::unique_ptr<PrintPart> part(AsPart(handle));
        if (part->file)
            fclose(part->file);
    }
    m_openPrintFiles.clear();
}

// Pages of a failed exchange are never printed; nobody else would delete them.
void CZemkoSoap::DiscardPrintFiles()
{
    for (; !m_printFiles.empty(); m_printFiles.pop())
        m_printFolder.Remove(m_printFiles.front());
}

void CZemkoSoap::ReportPrintState(int connection, PrintState state, const std::wstring* description)
{
    m_pHost->OnPrintState(connection, state, description ? *description : std::wstring());
}
