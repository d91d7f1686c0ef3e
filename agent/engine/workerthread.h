#pragma once

#include <atomic>
#include <chrono>
#include <functional>

// Runs one pass of a thread's work; an exception ends the pass, is logged at level 1
// under the thread's name and never leaves the thread.
void RunGuarded(const char* threadName, const std::function<void()>& body);

// Sleeps up to `duration` in short slices and returns early once `stop` is set, so that
// an owner waiting for the thread is not kept waiting for the whole pause.
// Returns whether `stop` is set.
bool SleepUnlessStopped(const std::atomic<bool>& stop, std::chrono::milliseconds duration);
