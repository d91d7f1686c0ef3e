#include "pagefile.h"

#include <unistd.h>

bool WritePageFile(const cv::Mat& page, int fd, bool (*encode)(const cv::Mat& page, FILE* file))
{
    if (page.empty() || page.depth() != CV_8U || (page.channels() != 1 && page.channels() != 3)) {
        ::close(fd);
        return false;
    }
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return false;
    }
    const bool encoded = encode(page, file);
    const bool closed = std::fclose(file) == 0;
    return encoded && closed;
}
