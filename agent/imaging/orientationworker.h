#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <sys/types.h>

struct OrientationRequest;

// The agent's end of one zemko-orientation-worker, the program that runs Tesseract. Each
// page's answer is awaited within a deadline (ZEMKO_ORIENTATION_DEADLINE_MS, 5 s by
// default). A worker that ends, refuses or misses its deadline is killed and says why in one
// line; it is asked nothing more.
class COrientationWorker
{
public:
    // Nothing when the program cannot be started (logged).
    static std::unique_ptr<COrientationWorker> Start();
    // Starts `program` as the worker, with one end of a new socket pair as its descriptor 3
    // and the other in `channel`: 0, or the error.
    static int Spawn(const std::string& program, pid_t& pid, int& channel);
    // Closes the channel and waits for the worker to end, by its PID.
    ~COrientationWorker();
    COrientationWorker(const COrientationWorker&) = delete;
    COrientationWorker& operator=(const COrientationWorker&) = delete;

    // Clockwise quarter turns that bring the text of `gray` (8-bit, one channel, at most
    // OrientationProtocol::kAnalysisDpi) upright: 0 to 3, or kUnsure; nothing when the
    // worker has failed and is ended.
    std::optional<int> QuarterTurnsToUpright(const cv::Mat& gray, int dpi);

private:
    enum class Exchange { Answered, Ended, TimedOut };

    COrientationWorker(pid_t pid, int fd);
    Exchange Ask(const OrientationRequest& request, const unsigned char* gray, int32_t& answer) const;
    // Reaps the worker (killed first when `kill`); the text says how it ended.
    std::string End(bool kill);

    pid_t m_pid;
    int m_fd;
    int m_deadlineMs;
};
