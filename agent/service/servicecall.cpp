#include "servicecall.h"

#include <algorithm>
#include <climits>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

const size_t kSendSlice = 4096;

} // namespace

CServiceCall::CServiceCall(soap* context, void* user, Clock::duration limit, int silenceSeconds)
    : m_pContext(context),
      m_pUser(user),
      m_deadline(Clock::now() + limit),
      m_nSilenceTimeout(silenceSeconds),
      m_pOpen(context->fopen),
      m_pClose(context->fclose),
      m_pSend(context->fsend),
      m_pReceive(context->frecv)
{
    context->user = this;
    context->fopen = Open;
    context->fclose = Close;
    context->fsend = Send;
    context->frecv = Receive;
}

CServiceCall::~CServiceCall()
{
    m_pContext->user = m_pUser;
    m_pContext->fopen = m_pOpen;
    m_pContext->fclose = m_pClose;
    m_pContext->fsend = m_pSend;
    m_pContext->frecv = m_pReceive;
}

void* CServiceCall::User(soap* context)
{
    return Of(context)->m_pUser;
}

CServiceCall* CServiceCall::Of(soap* context)
{
    return static_cast<CServiceCall*>(context->user);
}

void CServiceCall::Cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bCancelled = true;
    // Wakes a send or receive that is waiting on the socket; the runtime still owns
    // the descriptor and closes it itself.
    if (soap_valid_socket(m_socket))
        shutdown(m_socket, SHUT_RDWR);
}

bool CServiceCall::Cancelled()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bCancelled;
}

bool CServiceCall::Expired() const
{
    return Clock::now() >= m_deadline;
}

bool CServiceCall::MayContinue()
{
    return !Cancelled() && !Expired();
}

int CServiceCall::NextTimeout(int limitSeconds) const
{
    const long long left =
        std::chrono::duration_cast<std::chrono::microseconds>(m_deadline - Clock::now()).count();
    if (limitSeconds > 0 && left >= limitSeconds * 1000000LL)
        return limitSeconds;
    if (left > INT_MAX)
        return static_cast<int>(std::min<long long>(left / 1000000, INT_MAX));
    return -static_cast<int>(std::max<long long>(left, 1));
}

SOAP_SOCKET CServiceCall::Open(soap* context, const char* endpoint, const char* host, int port)
{
    CServiceCall* self = Of(context);
    if (!self->MayContinue()) {
        context->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    }
    context->connect_timeout = self->NextTimeout(context->connect_timeout);
    const SOAP_SOCKET socket = self->m_pOpen(context, endpoint, host, port);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_socket = socket;
    if (self->m_bCancelled && soap_valid_socket(socket))
        shutdown(socket, SHUT_RDWR);
    return socket;
}

int CServiceCall::Close(soap* context)
{
    CServiceCall* self = Of(context);
    {
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_socket = SOAP_INVALID_SOCKET;
    }
    return self->m_pClose(context);
}

// In slices, so that a service that takes the bytes slowly meets the deadline
// between two of them.
int CServiceCall::Send(soap* context, const char* data, size_t length)
{
    CServiceCall* self = Of(context);
    while (length > 0) {
        if (!self->MayContinue())
            return SOAP_EOF;
        const size_t slice = std::min(length, kSendSlice);
        context->send_timeout = self->NextTimeout(self->m_nSilenceTimeout);
        const int code = self->m_pSend(context, data, slice);
        if (code != SOAP_OK)
            return code;
        data += slice;
        length -= slice;
    }
    return SOAP_OK;
}

size_t CServiceCall::Receive(soap* context, char* data, size_t length)
{
    CServiceCall* self = Of(context);
    if (!self->MayContinue())
        return 0;
    context->recv_timeout = self->NextTimeout(self->m_nSilenceTimeout);
    return self->m_pReceive(context, data, length);
}
