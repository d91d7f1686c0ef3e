#pragma once

#include <QElapsedTimer>
#include <atomic>
#include <cstddef>
#include <thread>

#include "recordinghost.h"

// The processing loop's part: takes each page the moment the scanner hands it over and
// converts it with the steps its job carries, until the job's end.
class PageConverter
{
public:
    PageConverter(const RecordingHost& host, const QElapsedTimer& clock);
    // A stack that never ends (a failed scan) ends the converter here.
    ~PageConverter();

    std::atomic<size_t> converted{0};
    // Seconds on `clock` when the job's end came; -1 until then.
    std::atomic<double> done{-1};

private:
    void Run(const RecordingHost& host, const QElapsedTimer& clock);

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
