#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

#include "stdsoap2.h"

// One exchange with the service, bounded as a whole: every send and receive waits
// at most until the deadline (and never longer than the silence limit), so a
// service that trickles bytes cannot hold the exchange for ever. Cancel ends the
// exchange from any thread, also while the answer is awaited.
class CServiceCall
{
public:
    // Takes over the context's user pointer and socket functions; `user` stays
    // reachable for the other callbacks through User().
    CServiceCall(soap* context, void* user, std::chrono::steady_clock::duration limit, int silenceSeconds);
    // Gives the context its own functions back: it may outlive the exchange.
    ~CServiceCall();
    CServiceCall(const CServiceCall&) = delete;
    CServiceCall& operator=(const CServiceCall&) = delete;

    static void* User(soap* context);

    void Cancel();
    bool Cancelled();
    bool Expired() const;

private:
    static CServiceCall* Of(soap* context);
    static SOAP_SOCKET Open(soap* context, const char* endpoint, const char* host, int port);
    static int Close(soap* context);
    static int Send(soap* context, const char* data, size_t length);
    static size_t Receive(soap* context, char* data, size_t length);

    // Whether the exchange may go on; false once cancelled or past the deadline.
    bool MayContinue();
    // The runtime's time-out for the next wait: the limit in seconds (none when 0),
    // or what is left until the deadline when that is less, in negative microseconds.
    int NextTimeout(int limitSeconds) const;

    soap* m_pContext;
    void* m_pUser;
    std::chrono::steady_clock::time_point m_deadline;
    int m_nSilenceTimeout;
    SOAP_SOCKET (*m_pOpen)(soap*, const char*, const char*, int);
    int (*m_pClose)(soap*);
    int (*m_pSend)(soap*, const char*, size_t);
    size_t (*m_pReceive)(soap*, char*, size_t);

    // Guards the socket against being shut down by Cancel after the runtime closed it.
    std::mutex m_lock;
    SOAP_SOCKET m_socket = SOAP_INVALID_SOCKET;
    bool m_bCancelled = false;
};
