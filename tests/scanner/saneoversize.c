/* Preloaded into a test program: a device whose number options, the option count among
   them, declare a value of kWords words instead of one and fill all of it, as a hostile
   network daemon may. Reads and writes the whole declared size of the caller's buffer, so
   a caller that hands over less overruns its own memory. The real backend below sees the
   one word it knows. "resolution" keeps its size: a word array is no dpi setting. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sane/sane.h>
#include <string.h>

enum { kWords = 64, kOptions = 256 };

static SANE_Option_Descriptor widened[kOptions];

static int Widens(const SANE_Option_Descriptor* descriptor)
{
    return descriptor && (descriptor->type == SANE_TYPE_INT || descriptor->type == SANE_TYPE_FIXED) &&
           descriptor->size == sizeof(SANE_Word) &&
           !(descriptor->name && strcmp(descriptor->name, "resolution") == 0);
}

static const SANE_Option_Descriptor* Real(SANE_Handle handle, SANE_Int option)
{
    static const SANE_Option_Descriptor* (*real)(SANE_Handle, SANE_Int);
    if (!real)
        real = (const SANE_Option_Descriptor* (*)(SANE_Handle, SANE_Int))dlsym(RTLD_NEXT, "sane_get_option_descriptor");
    return real(handle, option);
}

const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    const SANE_Option_Descriptor* descriptor = Real(handle, option);
    if (option < 0 || option >= kOptions || !Widens(descriptor))
        return descriptor;
    widened[option] = *descriptor;
    widened[option].size = kWords * sizeof(SANE_Word);
    return &widened[option];
}

SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info)
{
    static SANE_Status (*real)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
    if (!real)
        real = (SANE_Status(*)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*))dlsym(RTLD_NEXT,
                                                                                          "sane_control_option");
    if (action == SANE_ACTION_SET_AUTO || option < 0 || option >= kOptions || !Widens(Real(handle, option)))
        return real(handle, option, action, value, info);
    SANE_Word words[kWords];
    memcpy(words, value, sizeof(words));
    const SANE_Status status = real(handle, option, action, &words[0], info);
    for (int i = 1; i < kWords; ++i)
        words[i] = action == SANE_ACTION_GET_VALUE ? (SANE_Word)0x5a5a5a5a : words[i];
    memcpy(value, words, sizeof(words));
    return status;
}
