#include "exchangeslots.h"

#include "servicecall.h"

CExchangeSlots::Guard CExchangeSlots::Enter(Slot slot, CServiceCall* call)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CServiceCall*& entered = Of(slot);
    entered = call;
    if (m_bClosing)
        call->Cancel();
    return Guard(&entered, [this](CServiceCall** leaving) {
        std::lock_guard<std::mutex> left(m_lock);
        *leaving = nullptr;
    });
}

void CExchangeSlots::Cancel(Slot slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (CServiceCall* call = Of(slot))
        call->Cancel();
}

void CExchangeSlots::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bClosing = true;
    for (CServiceCall* call : {m_pUpload, m_pPrint})
        if (call)
            call->Cancel();
}
