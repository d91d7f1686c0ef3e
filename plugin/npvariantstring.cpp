/*
 * Turns C++ strings and integers into variants the browser can own. Wide text is first encoded as
 * UTF-8, then copied into browser memory, because the browser frees the string when it releases
 * the variant.
 */
#include "npvariantstring.h"

#include <cstring>

#include "npn_gate.h"

namespace {

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    int following;
    uint32_t lead;
    // The lead byte marks the length and holds the top bits; each following byte carries six more.
    // For 0x20AC, following is 2 and the bytes are E2 82 AC.
    if (c < 0x800) {
        following = 1;
        lead = 0xC0 | (c >> 6);
    } else if (c < 0x10000) {
        following = 2;
        lead = 0xE0 | (c >> 12);
    } else if (c < 0x200000) {
        following = 3;
        lead = 0xF0 | (c >> 18);
    } else if (c < 0x4000000) {
        following = 4;
        lead = 0xF8 | (c >> 24);
    } else {
        following = 5;
        lead = 0xFC | ((c >> 30) & 0x3F);
    }
    out += static_cast<char>(lead);
    for (int shift = 6 * (following - 1); shift >= 0; shift -= 6)
        out += static_cast<char>(0x80 | ((c >> shift) & 0x3F));
}

} // namespace

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        // Text after an embedded zero is dropped.
        if (c == 0)
            break;
        AppendUtf8(out, static_cast<uint32_t>(c));
    }
    return out;
}

bool StringToNpVariant(const std::string& text, NPVariant* variant)
{
    // The extra byte leaves a terminating zero, which UTF8Length does not count.
    char* copy = static_cast<char*>(NPN_MemAlloc(static_cast<uint32_t>(text.size() + 1)));
    if (!copy) {
        // Even on failure the variant is valid and can be released.
        variant->type = NPVariantType_Null;
        variant->value.objectValue = nullptr;
        return false;
    }
    memset(copy, 0, text.size() + 1);
    memcpy(copy, text.data(), text.size());
    variant->type = NPVariantType_String;
    variant->value.stringValue.UTF8Characters = copy;
    variant->value.stringValue.UTF8Length = static_cast<uint32_t>(text.size());
    return true;
}

bool StringToNpVariant(const std::wstring& text, NPVariant* variant)
{
    return StringToNpVariant(WideToUtf8(text), variant);
}

void Int32ToNpVariant(int32_t value, NPVariant* variant)
{
    variant->type = NPVariantType_Int32;
    variant->value.intValue = value;
}
