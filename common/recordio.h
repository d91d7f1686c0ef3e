#pragma once

#include <cstddef>

// Whole-record transfer over a stream socket, shared by both ends of the local
// protocol. Calls never block indefinitely and never raise SIGPIPE.

enum class RecordIoResult {
    Done,      // the whole record was transferred
    Nothing,   // receive only: no byte was waiting
    Closed,    // the peer has closed its end
    Failed,    // a socket error, or a record left incomplete after the wait
};

// How long the rest of a record that has begun to arrive (or to leave) may take.
constexpr int kRecordCompletionMs = 2000;

// Receives exactly `size` bytes into `buffer` (cleared first). Returns Nothing when
// no data is waiting; once a first byte has arrived the rest is awaited up to
// `completionMs`.
RecordIoResult ReceiveRecord(int fd, void* buffer, size_t size, int completionMs = kRecordCompletionMs);

// Sends exactly `size` bytes, waiting for room up to `completionMs`.
RecordIoResult SendRecord(int fd, const void* buffer, size_t size, int completionMs = kRecordCompletionMs);

template <typename Record>
RecordIoResult ReceiveRecord(int fd, Record& record)
{
    return ReceiveRecord(fd, &record, sizeof(record));
}

template <typename Record>
RecordIoResult SendRecord(int fd, const Record& record)
{
    return SendRecord(fd, &record, sizeof(record));
}
