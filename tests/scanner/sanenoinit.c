/* Preloaded into a test program and the SANE workers it starts: SANE cannot be initialised. */
#include <sane/sane.h>

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize)
{
    (void)authorize;
    if (version)
        *version = 0;
    return SANE_STATUS_IO_ERROR;
}
