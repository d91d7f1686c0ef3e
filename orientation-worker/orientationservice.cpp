#include "orientationservice.h"

#include <cerrno>
#include <poll.h>
#include <vector>

#include "orientationprotocol.h"
#include "recordio.h"
#include "zemkologger.h"

namespace {

// The agent sends a request in one go: a request that stalls this long has been broken off.
constexpr int kRequestCompletionMs = 10000;

// The record once its first byte has come within `waitMs` (-1: however long the agent takes
// to send its next page); Closed when the agent has closed its end.
RecordIoResult ReceiveOnceSent(int fd, void* record, size_t size, int waitMs)
{
    pollfd watched{fd, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&watched, 1, waitMs)) < 0 && errno == EINTR) {
    }
    return ready > 0 ? ReceiveRecord(fd, record, size, kRequestCompletionMs) : RecordIoResult::Failed;
}

} // namespace

bool COrientationService::Run()
{
    Turn turn = Turn::Answered;
    while (turn == Turn::Answered)
        turn = AnswerOne();
    return turn == Turn::Closed;
}

COrientationService::Turn COrientationService::AnswerOne()
{
    OrientationRequest request{};
    const RecordIoResult header = ReceiveOnceSent(m_fd, &request, sizeof(request), -1);
    if (header == RecordIoResult::Closed)
        return Turn::Closed;
    if (header != RecordIoResult::Done)
        return Turn::Refused;
    if (!OrientationProtocol::Acceptable(request)) {
        zmkLog(LogFailedStep, "Orientation request of %i x %i pixels, %i dpi, %i bytes refused", int(request.width),
               int(request.height), int(request.dpi), int(request.bytes));
        Answer(OrientationProtocol::kUnsure);
        return Turn::Refused;
    }
    std::vector<unsigned char> gray(size_t(request.bytes));
    if (ReceiveOnceSent(m_fd, gray.data(), gray.size(), kRequestCompletionMs) != RecordIoResult::Done)
        return Turn::Refused;
    const int32_t quarters = m_tesseract.QuarterTurnsToUpright(gray.data(), request.width, request.height, request.dpi);
    if (!Answer(quarters))
        return Turn::Closed;
    return quarters == OrientationProtocol::kNoModel ? Turn::Refused : Turn::Answered;
}

bool COrientationService::Answer(int32_t answer) const
{
    return SendRecord(m_fd, answer) == RecordIoResult::Done;
}
