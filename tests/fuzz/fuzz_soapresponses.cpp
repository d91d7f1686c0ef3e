// Answers of the fax service, as bytes on the connection, through gSOAP's HTTP and MIME
// reading into the generated deserialisers of both operations. The first byte picks the
// operation; the rest is all the service sends back. The connection is replaced by the
// runtime's own hooks: nothing leaves the process.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>

#include "inlinepagesink.h"
#include "soapMTOMServiceSOAP12BindingProxy.h"
// The runtime's namespace table; the agent's copy comes with the client, which is not linked here.
#include "MTOMServiceSOAP12Binding.nsmap"

namespace {

const char* const kEndpoint = "http://faxservice.invalid/services/zemkoplugin";

struct Answer {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// A real descriptor stands in for the connection, for any call the runtime makes on it.
SOAP_SOCKET StandInSocket()
{
    static const SOAP_SOCKET socket = [] {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            abort();
        return pair[0];
    }();
    return socket;
}

SOAP_SOCKET Open(soap*, const char*, const char*, int)
{
    return StandInSocket();
}

int Discard(soap*, const char*, size_t)
{
    return SOAP_OK;
}

size_t Receive(soap* context, char* buffer, size_t length)
{
    auto* answer = static_cast<Answer*>(context->user);
    const size_t given = std::min(length, answer->size - answer->at);
    memcpy(buffer, answer->data + answer->at, given);
    answer->at += given;
    return given;
}

int StillOpen(soap*)
{
    return SOAP_OK;
}

int KeepSocket(soap*, SOAP_SOCKET)
{
    return SOAP_OK;
}

int KeepSocketOpen(soap*, SOAP_SOCKET, int)
{
    return SOAP_OK;
}

void Connect(soap* context, Answer& answer)
{
    context->user = &answer;
    context->fopen = Open;
    context->fsend = Discard;
    context->frecv = Receive;
    context->fpoll = StillOpen;
    context->fclosesocket = KeepSocket;
    context->fshutdownsocket = KeepSocketOpen;
}

// Reads every byte a deserialised value claims to have, as the client's callers do.
unsigned ReadAll(const unsigned char* data, int size)
{
    unsigned sum = 0;
    for (int i = 0; data && i < size; ++i)
        sum += data[i];
    return sum;
}

unsigned ReadAll(const std::wstring* text)
{
    return text ? unsigned(text->size()) : 0u;
}

unsigned Upload(Answer& answer)
{
    const soap_mode mode = SOAP_ENC_MTOM | SOAP_IO_CHUNK;
    MTOMServiceSOAP12BindingProxy proxy(mode, mode);
    Connect(proxy.soap, answer);
    unsigned char page[] = {0x89, 'P', 'N', 'G'};
    std::string digest(32, '0');
    std::string fileName = "page.png";
    ns1__xBinaryAttachment attachment;
    attachment.__ptr = page;
    attachment.__size = sizeof(page);
    attachment.type = const_cast<char*>("image/png");
    attachment.md5 = &digest;
    attachment.fileName = &fileName;
    _ns1__addDocumentToFaxRequestElement request;
    request.scanImage = &attachment;
    request.apiKey = "key";
    request.messageId = 1;
    _ns1__addDocumentToFaxResponseElement response;
    if (proxy.addDocumentToFax(kEndpoint, nullptr, &request, response) != SOAP_OK)
        return 0;
    return ReadAll(response.description) + (response.documentId ? unsigned(*response.documentId) : 0u);
}

// Takes inline pages as the client does, byte by byte; a page written after its end, or
// one left open once the answer is read, is a fault of the page reader.
class PageSum : public IInlinePageSink
{
public:
    ~PageSum()
    {
        if (m_bOpen)
            abort();
    }
    void* OpenInlinePage(soap*) override
    {
        if (m_bOpen)
            abort();
        m_bOpen = true;
        return this;
    }
    int WriteInlinePage(soap*, void* page, const char* bytes, size_t length) override
    {
        if (page != this || !m_bOpen || length == 0)
            abort();
        sum += ReadAll(reinterpret_cast<const unsigned char*>(bytes), int(length));
        return SOAP_OK;
    }
    void CloseInlinePage(soap*, void* page) override
    {
        if (page != this || !m_bOpen)
            abort();
        m_bOpen = false;
    }
    unsigned sum = 0;

private:
    bool m_bOpen = false;
};

unsigned Render(Answer& answer)
{
    PageSum pages;
    MTOMServiceSOAP12BindingProxy proxy(SOAP_ENC_MTOM, SOAP_ENC_MTOM);
    Connect(proxy.soap, answer);
    if (!IInlinePageSink::Attach(proxy.soap, &pages))
        return 0;
    _ns1__renderForPrintingRequestElement request;
    request.apiKey = "key";
    request.printingRequest = "document";
    _ns1__renderForPrintingResponseElement response;
    if (proxy.renderForPrinting(kEndpoint, nullptr, &request, response) != SOAP_OK)
        return 0;
    unsigned sum = ReadAll(response.description) + pages.sum;
    for (const PrintPage& page : response.pages)
        sum += ReadAll(page.bytes, page.size);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Answer answer{data + 1, size - 1, 0};
    volatile unsigned sum = data[0] % 2 == 0 ? Upload(answer) : Render(answer);
    (void)sum;
    return 0;
}
