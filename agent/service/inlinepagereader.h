#pragma once

#include <cstddef>
#include <cstdint>

#include "base64decoder.h"

struct soap;
class IInlinePageSink;

// Reads the base64 text of one page element of a print answer and hands the decoded
// bytes to the context's inline page sink piece by piece, so that a page is never held
// whole (the runtime's own reader collects it in blocks and then copies it once more).
// The page is opened with the first decoded byte: an element with no text, such as one
// holding an xop:Include, opens none.
class CInlinePageReader
{
public:
    explicit CInlinePageReader(soap* context);
    ~CInlinePageReader();
    CInlinePageReader(const CInlinePageReader&) = delete;
    CInlinePageReader& operator=(const CInlinePageReader&) = delete;

    // Reads up to the next tag and leaves it for the runtime; false, with context->error
    // set, when the text is not base64 or the sink refuses the page.
    bool Read();
    uint64_t Bytes() const { return m_nBytes; }

private:
    bool HandOn();
    bool Write(size_t size);
    void ClosePage();
    void SkipToTag();

    soap* m_pContext;
    IInlinePageSink* m_pSink;
    void* m_pPage = nullptr;
    uint64_t m_nBytes = 0;
    CBase64Decoder m_decoder;
};
