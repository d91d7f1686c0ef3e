#include "uniquefilename.h"

#include <random>
#include <sys/time.h>

std::string UniqueFileName(const std::string& folder, const std::string& extension)
{
    static thread_local std::mt19937 random{std::random_device{}()};
    struct timeval now;
    gettimeofday(&now, nullptr);
    return folder + "/" + std::to_string(now.tv_sec) + std::to_string(now.tv_usec) +
           std::to_string(random() & 0x7fffffff) + extension;
}
