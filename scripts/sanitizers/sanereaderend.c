/* Linked into every program of the ThreadSanitizer build. SANE backends built on sanei_thread
   cancel their reader thread asynchronously when a frame ends early. ThreadSanitizer cannot
   survive that: the reader, blocked in a write() its interceptor wraps, unwinds from the
   cancellation signal into the runtime's own pthread_once and waits there for ever, or dies
   holding a lock of the C library that exit() then needs. A cancellation requested from a
   backend's own code is therefore dropped here: every such backend closes the reader's pipe
   before it cancels and joins, so the reader's next write() fails and the thread returns on
   its own, as it would in a forked reader. Other callers get the real pthread_cancel. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <string.h>

static int FromSaneBackend(const void* caller)
{
    Dl_info info;
    return dladdr(caller, &info) && info.dli_fname && strstr(info.dli_fname, "/libsane-");
}

int pthread_cancel(pthread_t thread)
{
    if (FromSaneBackend(__builtin_return_address(0)))
        return 0;
    static int (*real)(pthread_t);
    if (!real)
        real = (int (*)(pthread_t))dlsym(RTLD_NEXT, "pthread_cancel");
    return real(thread);
}
