/*
 * Holds an environment variable for the object's lifetime; the end restores no earlier value.
 */
#include "sanedeadlines.h"

#include <cstdlib>
#include <string>

SaneDeadlines::SaneDeadlines(int deadlineMs)
{
    setenv("ZEMKO_SANE_DEADLINE_MS", std::to_string(deadlineMs).c_str(), 1);
}

SaneDeadlines::~SaneDeadlines()
{
    unsetenv("ZEMKO_SANE_DEADLINE_MS");
}
