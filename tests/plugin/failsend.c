// Compiled into a test copy of the plug-in, where it stays local (the plug-in exports
// only its entry points) whatever the host or a preloaded runtime defines: makes the first
// send of one request record fail as if the agent had gone, so the plug-in's failure
// notice can be observed.
// ZEMKO_FAIL_SEND_CMD names the command (100 scan, 104 print).

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#define REQUEST_SIZE 2576

static int g_failed;

ssize_t send(int fd, const void* buffer, size_t size, int flags)
{
    const char* command = getenv("ZEMKO_FAIL_SEND_CMD");
    if (command && !__atomic_load_n(&g_failed, __ATOMIC_SEQ_CST) && size == REQUEST_SIZE) {
        int32_t code;
        memcpy(&code, buffer, sizeof(code));
        if (code == atoi(command) && !__atomic_exchange_n(&g_failed, 1, __ATOMIC_SEQ_CST)) {
            errno = EPIPE;
            return -1;
        }
    }
    return sendto(fd, buffer, size, flags, NULL, 0);
}
