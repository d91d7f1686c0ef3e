#pragma once

#include <cstddef>

// Decodes base64 text a character at a time into a bounded buffer its user empties, so
// that text of any length is decoded in constant memory. Blanks between characters are
// allowed, as XML's line breaks and indentation put them there.
class CBase64Decoder
{
public:
    static constexpr size_t Capacity = 64 * 1024;

    // False when `c` is neither a base64 character nor a blank.
    bool Add(int c);
    // Writes out the bytes of a last group cut short by padding or by the text's end;
    // the decoder then starts anew.
    void Finish();

    // Room for one more group is left only while this is false.
    bool Full() const { return m_nUsed + 3 > Capacity; }
    const unsigned char* Bytes() const { return m_buffer; }
    size_t Size() const { return m_nUsed; }
    void Clear() { m_nUsed = 0; }

private:
    unsigned char m_buffer[Capacity];
    size_t m_nUsed = 0;
    unsigned long m_group = 0;  // the 6-bit values of the group being read
    int m_nInGroup = 0;
};
