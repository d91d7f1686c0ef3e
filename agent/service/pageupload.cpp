#include "pageupload.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "basename.h"
#include "serviceresult.h"
#include "servicecall.h"
#include "servicesettings.h"
#include "sigpipeblock.h"
#include "soapMTOMServiceSOAP12BindingProxy.h"
#include "wirecodes.h"
#include "zemkologger.h"

namespace {

const char* const AttachmentType = "image/png";

CPageUpload* Owner(soap* context)
{
    return static_cast<CPageUpload*>(CServiceCall::User(context));
}

FILE* AsFile(void* handle)
{
    return static_cast<FILE*>(handle);
}

} // namespace

CPageUpload::CPageUpload(IHost* host, std::vector<CWorkFolder> pageFolders)
    : m_pHost(host), m_pageFolders(std::move(pageFolders))
{
}

std::pair<std::string, uint64_t> CPageUpload::GetMd5hash(const std::string& path) const
{
    const int fd = OpenPage(path);
    QFile file;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) || !hash.addData(&file))
        return {std::string(), 0};
    return {hash.result().toHex().toStdString(), static_cast<uint64_t>(file.size())};
}

int CPageUpload::OpenPage(const std::string& path) const
{
    for (const CWorkFolder& folder : m_pageFolders)
        if (folder.Holds(path))
            return folder.OpenForReading(path);
    zmkLog(LogError, "%s is not a page of the work folders", path.c_str());
    return -1;
}

int CPageUpload::Send(CPostJob& job, const ServiceLimits& limits, CExchangeSlots& exchanges)
{
    zmkLog(LogTrace, "SendFileViaSop");
    m_bAbort = false;
    m_currentJob = job;
    m_currentJobId = job.jobId;
    try {
        return SendFile(job, limits, exchanges);
    } catch (const std::exception&) {
        zmkLog(LogTrace, " c++ exception during sending");
    } catch (...) {
        zmkLog(LogTrace, " unhandled exception during sending");
    }
    return kServiceFailed;
}

int CPageUpload::SendFile(CPostJob& job, const ServiceLimits& limits, CExchangeSlots& exchanges)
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
    int code = PrepareExchange(context, endpoint, limits);
    CServiceCall call(context, this, limits.UploadDeadline(m_totalSize), limits.silenceTimeout);
    const CExchangeSlots::Guard entered = exchanges.Enter(CExchangeSlots::Slot::Upload, &call);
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
    code = ExchangeOutcome(context, code);
    if (call.Expired())
        zmkLog(LogFailedStep, "upload has run out of time");
    // The body of a failed exchange says nothing about the page.
    return ReportOutcome(code, code == SOAP_OK && response.result, code == SOAP_OK ? response.description : nullptr);
}

int CPageUpload::ReportOutcome(int code, bool accepted, const std::wstring* description)
{
    zmkLog(LogTrace, " soap error =%i, zemko error = %i", code, accepted ? 1 : 0);
    const int connection = m_currentJob.connection;
    if (accepted) {
        zmkLog(LogTrace, "file has sent succesfully");
        m_pHost->OnScanState(connection, ScanState::Uploaded, 0, std::wstring());
        return kServiceDone;
    }
    if (code != SOAP_OK && m_bAbort)
        return kServiceStopped;
    m_pHost->OnScanState(connection, ScanState::UploadFailed, 0, description ? *description : std::wstring());
    return m_bAbort ? kServiceStopped : kServiceFailed;
}

int CPageUpload::OpenData(soap* context, const std::string& path, ns1__xBinaryAttachment* attachment)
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

void* CPageUpload::mime_read_open(soap*, void* handle, const char*, const char*, const char*)
{
    zmkLog(LogTrace, "mime_read_open");
    return handle;
}

size_t CPageUpload::mime_read(soap* context, void* handle, char* buffer, size_t length)
{
    zmkLog(LogTrace, "mime_read");
    CPageUpload* self = Owner(context);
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

void CPageUpload::ReportProgress(size_t requested)
{
    m_sentSize += requested;
    if (m_totalSize == 0)
        return;
    const uint64_t percent = m_sentSize * 100 / m_totalSize;
    if (percent > m_lastPercent && percent <= 100) {
        m_lastPercent = percent;
        m_pHost->OnScanState(m_currentJob.connection, ScanState::Uploading, static_cast<int>(percent),
                             std::wstring());
    }
}

void CPageUpload::mime_read_close(soap*, void*)
{
    // The file belongs to Send, which closes it after the call in every case.
    zmkLog(LogTrace, "mime_read_close");
}
