// Drives the logger from a fresh process: logger_probe <level> <file|-> <command>...
//   msg:<level>:<text>   log one message
//   long:<count>         log <count> 'x' characters at level 1
//   threads              log 200 lines from each of 8 threads at level 1
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zemkologger.h"

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    ZemkoLogger::SetLogLevel(atoi(argv[1]));
    if (strcmp(argv[2], "-") != 0)
        ZemkoLogger::SetLogFile(argv[2]);
    for (int i = 3; i < argc; ++i) {
        std::string command = argv[i];
        if (command.rfind("msg:", 0) == 0) {
            int level = atoi(command.c_str() + 4);
            zmkLog(level, "%s", command.substr(command.find(':', 4) + 1).c_str());
        } else if (command.rfind("long:", 0) == 0) {
            zmkLog(LogError, "%s", std::string(static_cast<size_t>(atoi(command.c_str() + 5)), 'x').c_str());
        } else if (command == "threads") {
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t)
                threads.emplace_back([t] {
                    for (int n = 0; n < 200; ++n)
                        zmkLog(LogError, "thread %d line %d %s", t, n, std::string(100, 'a' + t).c_str());
                });
            for (std::thread& thread : threads)
                thread.join();
        }
    }
    return 0;
}
