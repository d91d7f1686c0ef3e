/* Preloaded into a test program: sane_close waits ZEMKO_TEST_SANE_CLOSE_DELAY_MS
   milliseconds (when set) before the real one runs, as slow devices do. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sane/sane.h>
#include <stdlib.h>
#include <time.h>

void sane_close(SANE_Handle handle)
{
    static void (*real)(SANE_Handle) = NULL;
    const char* delay = getenv("ZEMKO_TEST_SANE_CLOSE_DELAY_MS");
    if (!real)
        real = (void (*)(SANE_Handle))dlsym(RTLD_NEXT, "sane_close");
    if (delay) {
        const long ms = atol(delay);
        struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    real(handle);
}
