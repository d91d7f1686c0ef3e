// The SOAP runtime's functions for a print answer's page (PrintPage, declared for it in
// zemkoservice.gsoap), written by hand so that an inline page streams to its sink; the
// rest is as the generator writes it for attachment types.

#include "soapH.h"

#include <algorithm>
#include <climits>

#include "inlinepagereader.h"

void soap_default_ns1__xBinaryAttachment_(soap*, PrintPage* page)
{
    *page = PrintPage();
}

void soap_serialize_ns1__xBinaryAttachment_(soap* context, const PrintPage* page)
{
    if (page->bytes)
        (void)soap_attachment_reference(context, page, page->bytes, page->size, SOAP_TYPE_ns1__xBinaryAttachment_,
                                        page->id, page->type);
}

int soap_out_ns1__xBinaryAttachment_(soap* context, const char* tag, int id, const PrintPage* page, const char* type)
{
    id = soap_attachment(context, tag, id, page, page->bytes, page->size, page->id, page->type, page->options, type,
                         SOAP_TYPE_ns1__xBinaryAttachment_);
    if (id < 0 || soap_element_begin_out(context, tag, id, type) || soap_putbase64(context, page->bytes, page->size))
        return context->error;
    return soap_element_end_out(context, tag);
}

namespace {

// The element's own content: inline text, or an xop:Include naming a part.
bool ReadContent(soap* context, PrintPage* page)
{
    CInlinePageReader reader(context);
    if (!reader.Read())
        return false;
    page->size = static_cast<int>(std::min<uint64_t>(reader.Bytes(), INT_MAX));
    return soap_xop_forward(context, &page->bytes, &page->size, &page->id, &page->type, &page->options) == SOAP_OK;
}

bool IsPageType(soap* context, const char* type)
{
    return !*context->type || !soap_match_tag(context, context->type, type) ||
           !soap_match_tag(context, context->type, ":base64Binary") ||
           !soap_match_tag(context, context->type, ":base64");
}

} // namespace

PrintPage* soap_in_ns1__xBinaryAttachment_(soap* context, const char* tag, PrintPage* page, const char* type)
{
    if (soap_element_begin_in(context, tag, 1, nullptr))
        return nullptr;
    if (!IsPageType(context, type)) {
        context->error = SOAP_TYPE;
        return nullptr;
    }
    page = static_cast<PrintPage*>(soap_id_enter(context, context->id, page, SOAP_TYPE_ns1__xBinaryAttachment_,
                                                 sizeof(PrintPage), context->type, context->arrayType,
                                                 soap_instantiate, soap_fbase));
    if (!page)
        return nullptr;
    soap_default_ns1__xBinaryAttachment_(context, page);
    if (context->body && !*context->href) {
        if (!ReadContent(context, page) || soap_element_end_in(context, tag))
            return nullptr;
        return page;
    }
    if (*context->href != '#') {
        if (soap_attachment_forward(context, &page->bytes, &page->size, &page->id, &page->type, &page->options))
            return nullptr;
    } else {
        page = static_cast<PrintPage*>(soap_id_forward(context, context->href, page, 0, SOAP_TYPE_ns1__xBinaryAttachment_,
                                                       SOAP_TYPE_ns1__xBinaryAttachment_, sizeof(PrintPage), 0,
                                                       soap_finsert, soap_fbase));
    }
    if (context->body && soap_element_end_in(context, tag))
        return nullptr;
    return page;
}
