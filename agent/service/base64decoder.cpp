#include "base64decoder.h"

namespace {

// The 6-bit value of a base64 character, -1 for a blank, -2 for anything else.
int ValueOf(int c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        return -1;
    return -2;
}

} // namespace

bool CBase64Decoder::Add(int c)
{
    const int value = ValueOf(c);
    if (value < 0)
        return value == -1;
    m_group = (m_group << 6) | static_cast<unsigned long>(value);
    if (++m_nInGroup == 4) {
        m_buffer[m_nUsed++] = static_cast<unsigned char>(m_group >> 16);
        m_buffer[m_nUsed++] = static_cast<unsigned char>(m_group >> 8);
        m_buffer[m_nUsed++] = static_cast<unsigned char>(m_group);
        m_group = 0;
        m_nInGroup = 0;
    }
    return true;
}

void CBase64Decoder::Finish()
{
    // Two characters carry one byte, three carry two; a lone one carries none.
    if (m_nInGroup == 2) {
        m_buffer[m_nUsed++] = static_cast<unsigned char>(m_group >> 4);
    } else if (m_nInGroup == 3) {
        m_buffer[m_nUsed++] = static_cast<unsigned char>(m_group >> 10);
        m_buffer[m_nUsed++] = static_cast<unsigned char>(m_group >> 2);
    }
    m_group = 0;
    m_nInGroup = 0;
}
