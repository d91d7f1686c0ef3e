// Started without arguments: appends "<pid> <parent pid> <session id>" to the file
// named by ZEMKO_PROBE_OUT, then stays ZEMKO_PROBE_MS milliseconds.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main()
{
    const char* out = getenv("ZEMKO_PROBE_OUT");
    const char* ms = getenv("ZEMKO_PROBE_MS");
    if (!out)
        return 2;
    FILE* file = fopen(out, "a");
    if (!file)
        return 2;
    fprintf(file, "%d %d %d\n", getpid(), getppid(), getsid(0));
    fclose(file);
    usleep(static_cast<useconds_t>(ms ? atoi(ms) : 0) * 1000);
    return 0;
}
