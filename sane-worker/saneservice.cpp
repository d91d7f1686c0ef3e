#include "saneservice.h"

#include <QRect>
#include <chrono>
#include <thread>

#include "devicelisting.h"
#include "sanestatuslog.h"
#include "sanesourceoption.h"
#include "zemkologger.h"

namespace {

constexpr int kEmptyReadPauseMs = 5;

void AuthorizeNobody(SANE_String_Const, SANE_Char*, SANE_Char*)
{
    zmkLog(LogTrace, "SaneAuthcallback");
}

} // namespace

void CSaneService::Run()
{
    SANE_Int version = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    {
        const CBackendSelection selection(m_group);
        status = sane_init(&version, AuthorizeNobody);
    }
    if (status != SANE_STATUS_GOOD)
        LogSaneStatus(LogError, "Unable to init sane", status);
    CWorkerPayload hello;
    hello.Add(version);
    const std::vector<std::string> texts = SaneStatusTexts();
    hello.Add(int32_t(texts.size()));
    for (const std::string& text : texts)
        hello.Add(text);
    bool talking = Answer(WorkerCommand::Hello, status, hello);
    CWorkerChannel::Message request;
    while (talking && m_channel.Receive(request, -1) == CWorkerChannel::Received::Message)
        talking = Serve(request);
    // SANE is not ended: the process ends now, and sane_exit would unload the backends, so
    // that what a backend loses could no longer be traced to it.
    CloseDevice();
}

bool CSaneService::Serve(CWorkerChannel::Message& request)
{
    switch (request.command) {
    case WorkerCommand::List:
        return List();
    case WorkerCommand::Open:
        return Open(request.payload);
    case WorkerCommand::Configure:
        return Configure(request.payload);
    case WorkerCommand::Start:
        return Start();
    case WorkerCommand::Read:
        return Read();
    case WorkerCommand::Cancel:
        if (m_hDevice)
            sane_cancel(m_hDevice);
        return Answer(request.command, SANE_STATUS_GOOD);
    case WorkerCommand::Close:
        CloseDevice();
        return Answer(request.command, SANE_STATUS_GOOD);
    case WorkerCommand::Hello:
        break;
    }
    return Answer(request.command, SANE_STATUS_UNSUPPORTED);
}

bool CSaneService::List()
{
    // Many backends are not safe to list while one of their devices is open.
    if (m_hDevice)
        return Answer(WorkerCommand::List, SANE_STATUS_DEVICE_BUSY);
    const SANE_Device** devices = nullptr;
    const SANE_Status status = sane_get_devices(&devices, SANE_FALSE);
    LogSaneStatus(LogTrace, "sane_get_devices has finished", status);
    return Answer(WorkerCommand::List, status, DeviceListing(status == SANE_STATUS_GOOD ? devices : nullptr));
}

bool CSaneService::Open(CWorkerPayload& request)
{
    CloseDevice();
    const std::string name = request.TakeString();
    const SANE_Status status = sane_open(name.c_str(), &m_hDevice);
    if (status != SANE_STATUS_GOOD) {
        m_hDevice = nullptr;
        LogSaneStatus(LogTrace, "sane_open has failed", status);
        return Answer(WorkerCommand::Open, status);
    }
    m_options.FetchOptions(m_hDevice);
    const CScanSources sources = ReadScanSources(m_hDevice, m_options.SourceIndex());
    CWorkerPayload answer;
    answer.Add(int32_t(sources.names.size()));
    for (const std::string& source : sources.names)
        answer.Add(source);
    answer.Add(sources.current);
    return Answer(WorkerCommand::Open, status, answer);
}

bool CSaneService::Configure(CWorkerPayload& request)
{
    const bool scan = request.TakeInt() != 0;
    const int left = request.TakeInt();
    const int top = request.TakeInt();
    const int width = request.TakeInt();
    const int height = request.TakeInt();
    const std::string source = request.TakeString();
    int resolution = 200;
    if (!m_hDevice || !request.Good())
        return Answer(WorkerCommand::Configure, SANE_STATUS_INVAL);
    if (scan)
        m_options.SetZemkoOptions(m_hDevice, QRect(left, top, width, height), resolution);
    if (!source.empty())
        m_options.SetStringProperty(m_hDevice, m_options.SourceIndex(), source.c_str());
    m_options.SetStringProperty(m_hDevice, m_options.ModeIndex(), "Color");
    return Answer(WorkerCommand::Configure, SANE_STATUS_GOOD, CWorkerPayload().Add(resolution));
}

bool CSaneService::Start()
{
    if (!m_hDevice)
        return Answer(WorkerCommand::Start, SANE_STATUS_INVAL);
    SANE_Status status = sane_start(m_hDevice);
    SANE_Parameters parameters{};
    if (status == SANE_STATUS_GOOD)
        status = sane_get_parameters(m_hDevice, &parameters);
    else
        LogSaneStatus(LogTrace, "sane_start has failed", status);
    CWorkerPayload answer;
    answer.Add(int32_t(parameters.format)).Add(parameters.last_frame).Add(parameters.bytes_per_line);
    answer.Add(parameters.pixels_per_line).Add(parameters.lines).Add(parameters.depth);
    return Answer(WorkerCommand::Start, status, answer);
}

// Reads until a chunk is full, the frame ends, or what was read has waited long enough.
bool CSaneService::Read()
{
    if (!m_hDevice)
        return Answer(WorkerCommand::Read, SANE_STATUS_INVAL);
    using Clock = std::chrono::steady_clock;
    const auto due = Clock::now() + std::chrono::milliseconds(WorkerProtocol::kChunkWaitMs);
    CWorkerPayload answer;
    std::vector<unsigned char>& chunk = answer.Bytes();
    chunk.resize(WorkerProtocol::kChunkBytes);
    size_t filled = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    while (filled < chunk.size() && status == SANE_STATUS_GOOD && (filled == 0 || Clock::now() < due)) {
        const SANE_Int room = SANE_Int(chunk.size() - filled);
        SANE_Int received = 0;
        status = sane_read(m_hDevice, chunk.data() + filled, room, &received);
        // A device must not claim more than it was offered.
        if (received > room) {
            zmkLog(LogError, "sane_read delivered %i bytes into %i", received, room);
            status = SANE_STATUS_IO_ERROR;
        } else if (received > 0) {
            filled += size_t(received);
        } else if (status == SANE_STATUS_GOOD) {
            // Nothing yet, at once: the net backend whose server has gone answers so for ever,
            // which must not keep a processor busy until the agent's deadline.
            std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyReadPauseMs));
        }
    }
    chunk.resize(filled);
    return Answer(WorkerCommand::Read, status, answer);
}

bool CSaneService::Answer(WorkerCommand command, SANE_Status status, const CWorkerPayload& payload)
{
    return m_channel.Send(command, ToScanStatus(status), payload);
}

void CSaneService::CloseDevice()
{
    if (!m_hDevice)
        return;
    sane_close(m_hDevice);
    m_hDevice = nullptr;
}
