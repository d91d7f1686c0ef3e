#pragma once

#include <cstddef>

struct soap;

// Takes the bytes of the pages a print answer carries inline while the answer is read,
// so that no page is ever held whole. Attached to the context of one exchange.
class IInlinePageSink
{
public:
    // A new page; null when it cannot be stored (context->error then says why).
    virtual void* OpenInlinePage(soap* context) = 0;
    // SOAP_OK, or the error that ends the answer (a page over its limit, a failed write).
    virtual int WriteInlinePage(soap* context, void* page, const char* bytes, size_t length) = 0;
    // Also called for a page cut short by an error.
    virtual void CloseInlinePage(soap* context, void* page) = 0;

    // The sink lives as long as the context or until it is detached; without one, inline
    // pages are decoded and dropped (an answer read for its other fields).
    static bool Attach(soap* context, IInlinePageSink* sink);
    static IInlinePageSink* Of(soap* context);

protected:
    ~IInlinePageSink() = default;
};
