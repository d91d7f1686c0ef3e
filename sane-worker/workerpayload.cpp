#include "workerpayload.h"

#include <cstring>

CWorkerPayload& CWorkerPayload::Add(int32_t value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(value));
    return *this;
}

CWorkerPayload& CWorkerPayload::Add(const std::string& text)
{
    Add(int32_t(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

int32_t CWorkerPayload::TakeInt()
{
    int32_t value = 0;
    Take(&value, sizeof(value));
    return value;
}

std::string CWorkerPayload::TakeString()
{
    const int32_t size = TakeInt();
    if (size < 0 || size_t(size) > m_bytes.size() - m_nRead) {
        m_bGood = false;
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_nRead), size_t(size));
    m_nRead += size_t(size);
    return text;
}

bool CWorkerPayload::Take(void* target, size_t size)
{
    if (!m_bGood || size > m_bytes.size() - m_nRead) {
        m_bGood = false;
        return false;
    }
    std::memcpy(target, m_bytes.data() + m_nRead, size);
    m_nRead += size;
    return true;
}
