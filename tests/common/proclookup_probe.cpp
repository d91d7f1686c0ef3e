// Prints "<own pid> <plug-in form result> <agent form result>" for the name given.
#include <cstdio>
#include <unistd.h>

#include "proclookup.h"

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    printf("%d %d %d\n", getpid(), FindProcIdByName(argv[1], false), GetProcIdByName(argv[1]));
    return 0;
}
