/*
 * Holds SIGPIPE back from the calling thread between construction and destruction and swallows one
 * raised meanwhile; both ends must run on the same thread, since the signal mask belongs to the
 * thread.
 */
#include "sigpipeblock.h"

#include <pthread.h>
#include <ctime>

namespace {

sigset_t PipeSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool PipePending()
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

CSigpipeBlock::CSigpipeBlock()
{
    const sigset_t pipe = PipeSet();
    pthread_sigmask(SIG_BLOCK, &pipe, &m_oldMask);
    // Noted so that the destructor leaves alone a SIGPIPE that was pending before this object
    // existed.
    m_bWasPending = PipePending();
}

CSigpipeBlock::~CSigpipeBlock()
{
    // A SIGPIPE raised while blocked stays pending: take it before unblocking.
    if (!m_bWasPending && PipePending()) {
        const sigset_t pipe = PipeSet();
        const timespec noWait{0, 0};
        sigtimedwait(&pipe, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}
