/* Preloaded into a test program and the SANE workers it starts: records every call into
   SANE's entry points, one line per call appended to the file ZEMKO_TEST_SANE_CALL_LOG
   names: "<process id> <name>", or "<process id> foreign <name>" for a call from a second
   thread of a process that already called SANE from another. From sane_init to sane_exit
   one thread owns SANE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sane/sane.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char* const kNames[] = {
    "sane_init",  "sane_exit",  "sane_get_devices",    "sane_open", "sane_close", "sane_get_option_descriptor",
    "sane_control_option", "sane_get_parameters", "sane_start", "sane_read", "sane_cancel"};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_t owner;
static int owned = 0;

static void Log(int index, int foreign)
{
    const char* path = getenv("ZEMKO_TEST_SANE_CALL_LOG");
    if (!path)
        return;
    char line[128];
    const int size = snprintf(line, sizeof(line), "%d %s%s\n", (int)getpid(), foreign ? "foreign " : "", kNames[index]);
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (write(fd, line, (size_t)size) < 0)
        perror("call log");
    close(fd);
}

static void* Record(int index)
{
    pthread_mutex_lock(&lock);
    int foreign = 0;
    if (!owned) {
        owner = pthread_self();
        owned = 1;
    } else if (!pthread_equal(owner, pthread_self())) {
        foreign = 1;
    }
    Log(index, foreign);
    pthread_mutex_unlock(&lock);
    return dlsym(RTLD_NEXT, kNames[index]);
}

/* After sane_exit the next sane_init may come from another thread. */
static void Release(void)
{
    pthread_mutex_lock(&lock);
    if (owned && pthread_equal(owner, pthread_self()))
        owned = 0;
    pthread_mutex_unlock(&lock);
}

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize)
{
    SANE_Status (*real)(SANE_Int*, SANE_Auth_Callback) = Record(0);
    return real(version, authorize);
}

void sane_exit(void)
{
    void (*real)(void) = Record(1);
    real();
    Release();
}

SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool localOnly)
{
    SANE_Status (*real)(const SANE_Device***, SANE_Bool) = Record(2);
    return real(list, localOnly);
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle)
{
    SANE_Status (*real)(SANE_String_Const, SANE_Handle*) = Record(3);
    return real(name, handle);
}

void sane_close(SANE_Handle handle)
{
    void (*real)(SANE_Handle) = Record(4);
    real(handle);
}

const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    const SANE_Option_Descriptor* (*real)(SANE_Handle, SANE_Int) = Record(5);
    return real(handle, option);
}

SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info)
{
    SANE_Status (*real)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = Record(6);
    return real(handle, option, action, value, info);
}

SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* parameters)
{
    SANE_Status (*real)(SANE_Handle, SANE_Parameters*) = Record(7);
    return real(handle, parameters);
}

SANE_Status sane_start(SANE_Handle handle)
{
    SANE_Status (*real)(SANE_Handle) = Record(8);
    return real(handle);
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max, SANE_Int* length)
{
    SANE_Status (*real)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = Record(9);
    return real(handle, data, max, length);
}

void sane_cancel(SANE_Handle handle)
{
    void (*real)(SANE_Handle) = Record(10);
    real(handle);
}
