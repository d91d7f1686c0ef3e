#include "inlinepagereader.h"

#include <stdsoap2.h>

#include "inlinepagesink.h"

namespace {

// The runtime's reader returns its markers (end of input, '<', "</", …) as small
// negative numbers and a character written as a reference with its top bit set.
constexpr soap_wchar kLowestMarker = -16;
constexpr soap_wchar kReferenceBit = static_cast<soap_wchar>(0x80000000u);

soap_wchar NextCharacter(soap* context)
{
    const soap_wchar c = soap_get(context);
    return c < kLowestMarker ? c & ~kReferenceBit : c;
}

} // namespace

CInlinePageReader::CInlinePageReader(soap* context)
    : m_pContext(context), m_pSink(IInlinePageSink::Of(context))
{
}

CInlinePageReader::~CInlinePageReader()
{
    ClosePage();
}

bool CInlinePageReader::Read()
{
    for (;;) {
        const soap_wchar c = NextCharacter(m_pContext);
        if (c < 0 || c == '=') {
            m_decoder.Finish();
            if (!HandOn())
                return false;
            if (c == '=')
                SkipToTag();
            else
                soap_unget(m_pContext, c);
            ClosePage();
            return true;
        }
        if (!m_decoder.Add(c)) {
            m_pContext->error = SOAP_TYPE;
            return false;
        }
        if (m_decoder.Full() && !HandOn())
            return false;
    }
}

bool CInlinePageReader::HandOn()
{
    const size_t size = m_decoder.Size();
    if (size == 0)
        return true;
    m_nBytes += size;
    const bool handed = !m_pSink || Write(size);
    m_decoder.Clear();
    return handed;
}

bool CInlinePageReader::Write(size_t size)
{
    if (!m_pPage && !(m_pPage = m_pSink->OpenInlinePage(m_pContext))) {
        if (m_pContext->error == SOAP_OK)
            m_pContext->error = SOAP_EOM;
        return false;
    }
    const int code = m_pSink->WriteInlinePage(m_pContext, m_pPage,
                                              reinterpret_cast<const char*>(m_decoder.Bytes()), size);
    if (code != SOAP_OK)
        m_pContext->error = code;
    return code == SOAP_OK;
}

void CInlinePageReader::ClosePage()
{
    if (m_pPage)
        m_pSink->CloseInlinePage(m_pContext, m_pPage);
    m_pPage = nullptr;
}

// Whatever follows the padding up to the next tag is not part of the page.
void CInlinePageReader::SkipToTag()
{
    soap_wchar c;
    do
        c = NextCharacter(m_pContext);
    while (c >= 0);
    soap_unget(m_pContext, c);
}
