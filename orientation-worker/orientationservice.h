#pragma once

#include "tesseractorientation.h"

// The worker's side of the channel: answers each request with the page's quarter turns to
// upright, until the agent closes its end. Every request is checked before a byte of its
// pixels is taken; one that does not fit is answered "unsure" and ends the conversation.
class COrientationService
{
public:
    explicit COrientationService(int fd) : m_fd(fd) {}

    // True when the agent closed the channel; false when a request was refused or broken off.
    bool Run();

private:
    enum class Turn { Answered, Closed, Refused };
    Turn AnswerOne();
    bool Answer(int32_t answer) const;

    int m_fd;
    CTesseractOrientation m_tesseract;
};
