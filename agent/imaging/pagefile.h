#pragma once

#include <cstdio>
#include <opencv2/core.hpp>

// Hands an 8-bit gray or BGR page and the open file `fd` to an encoder that writes it
// as it goes; takes `fd` over and closes it. False when the page is of another kind,
// the encoder fails or the file cannot be written whole.
bool WritePageFile(const cv::Mat& page, int fd, bool (*encode)(const cv::Mat& page, FILE* file));
