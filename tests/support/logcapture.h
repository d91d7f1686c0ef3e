#pragma once

#include <string>

#include "tempdir.h"

// Sends the process's log lines up to a level into a fresh file while it lives;
// logging is off again afterwards.
class LogCapture
{
public:
    explicit LogCapture(int level);
    ~LogCapture();

    std::string Text() const;
    // Lines of the given level whose text contains `fragment`.
    int Count(int level, const std::string& fragment) const;

private:
    TempDir m_dir;
};
