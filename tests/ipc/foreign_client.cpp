// A plug-in client run under another user id. Exit status: 0 the server closed the
// connection without a word, 1 it kept the connection or answered, 2 connect was
// refused for lack of permission, 3 any other failure.
#include <cerrno>
#include <cstdio>

#include "plugintestclient.h"

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 3;
    PluginTestClient client;
    if (!client.Connect(argv[1], 0)) {
        const int error = errno;
        fprintf(stderr, "connect: errno %d\n", error);
        return error == EACCES ? 2 : 3;
    }
    if (!client.Send(MakeRequest(Wire(Command::SelectScanner))))
        return 0;
    return client.WaitForClose(3000) ? 0 : 1;
}
