#pragma once

#include <functional>
#include <memory>
#include <mutex>

class CServiceCall;

// The exchanges in progress, one upload and one print download, reachable from other
// threads so that they can be cancelled; once closing, every exchange is cancelled as
// it starts.
class CExchangeSlots
{
public:
    enum class Slot { Upload, Print };
    // Keeps the exchange reachable until it goes.
    using Guard = std::unique_ptr<CServiceCall*, std::function<void(CServiceCall**)>>;

    Guard Enter(Slot slot, CServiceCall* call);
    void Cancel(Slot slot);
    // Cancels both and every later exchange; for the agent's exit.
    void Close();

private:
    CServiceCall*& Of(Slot slot) { return slot == Slot::Upload ? m_pUpload : m_pPrint; }

    std::mutex m_lock;  // guards the two slots and the closing flag
    CServiceCall* m_pUpload = nullptr;
    CServiceCall* m_pPrint = nullptr;
    bool m_bClosing = false;
};
