// Linked into the test browser: plug-ins are loaded without RTLD_DEEPBIND, as hosts that
// use the system loader's defaults do. Sanitizer runtimes refuse deep binding, and the
// plug-in exports nothing but its entry points, so it needs no shielding from the host.
#define _GNU_SOURCE
#include <dlfcn.h>

typedef void* (*OpenFunction)(const char*, int);

void* dlopen(const char* file, int mode)
{
    static OpenFunction next;
    OpenFunction open = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (!open) {
        open = (OpenFunction)dlsym(RTLD_NEXT, "dlopen");
        __atomic_store_n(&next, open, __ATOMIC_RELEASE);
    }
    return open(file, mode & ~RTLD_DEEPBIND);
}
