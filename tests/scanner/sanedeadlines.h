#pragma once

// Gives every command of the SANE workers started while it lives this deadline
// (ZEMKO_SANE_DEADLINE_MS), so that tests of a silent scanner end in seconds.
class SaneDeadlines
{
public:
    explicit SaneDeadlines(int deadlineMs);
    ~SaneDeadlines();
    SaneDeadlines(const SaneDeadlines&) = delete;
    SaneDeadlines& operator=(const SaneDeadlines&) = delete;
};
