#pragma once

#include <cstdint>
#include <string>

#include "npruntime.h"

// Fills `variant` with a String whose characters come from NPN_MemAlloc and
// belong to the browser. When the browser gives no memory the variant becomes
// Null and the result is false.
bool StringToNpVariant(const std::string& text, NPVariant* variant);

// The wide form: 32-bit code points up to the first zero, encoded to UTF-8.
bool StringToNpVariant(const std::wstring& text, NPVariant* variant);

// UTF-8 form of 32-bit code points (values up to 31 bits, surrogates included,
// in one to six bytes), ending at the first zero code point.
std::string WideToUtf8(const std::wstring& text);

// Fills `variant` with an Int32.
void Int32ToNpVariant(int32_t value, NPVariant* variant);
