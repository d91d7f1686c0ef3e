#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The body of one message: 32-bit integers and length-prefixed texts, written in order and
// taken in the same order. Taking past the end yields 0 or "" and marks the payload bad.
class CWorkerPayload
{
public:
    CWorkerPayload() = default;
    explicit CWorkerPayload(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}

    CWorkerPayload& Add(int32_t value);
    CWorkerPayload& Add(const std::string& text);

    int32_t TakeInt();
    std::string TakeString();
    bool Good() const { return m_bGood; }

    const std::vector<unsigned char>& Bytes() const { return m_bytes; }
    std::vector<unsigned char>& Bytes() { return m_bytes; }

private:
    bool Take(void* target, size_t size);

    std::vector<unsigned char> m_bytes;
    size_t m_nRead = 0;
    bool m_bGood = true;
};
