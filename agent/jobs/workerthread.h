#pragma once

#include <functional>

// Runs one pass of a thread's work; an exception ends the pass, is logged at level 1
// under the thread's name and never leaves the thread.
void RunGuarded(const char* threadName, const std::function<void()>& body);
