/*
 * Serves the browser's messages one at a time and passes page calls on to the agent. Run takes a
 * message from the channel, Handle checks its form and origin, and Hello, Call or Close acts on
 * it. Each pair of frame and element names has its own CPageElement, made on first use and
 * destroyed when its frame closes or the input ends. After each message or timeout the settings
 * are compared with the last snapshot, and a difference is sent to the frames whose origin was
 * accepted.
 */
#include "nativehost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextCodec>
#include <iterator>

#include "hostsettings.h"
#include "originpolicy.h"
#include "requestbuilder.h"
#include "zemkologger.h"

namespace {

bool IsUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // The decoder replaces bad bytes rather than failing, so only its counters reveal them;
    // remainingChars catches a sequence cut off at the end, such as a final lone 0xC3.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QJsonObject AddressOf(const QJsonObject& message)
{
    // Copies just the keys the message has, so that an error reply names the call it answers
    // without inventing empty fields.
    QJsonObject address;
    for (const char* key : {"frame", "element", "method"})
        if (message.contains(QLatin1String(key)))
            address.insert(QLatin1String(key), message.value(QLatin1String(key)));
    return address;
}

} // namespace

CNativeHost::CNativeHost(CNativeChannel& channel, std::string agentPath)
    : m_channel(channel), m_strAgentPath(std::move(agentPath)), m_lastSettings(CHostSettings::Snapshot())
{
}

void CNativeHost::Run()
{
    for (;;) {
        QByteArray message;
        switch (m_channel.Next(message, kSettingsPollMs)) {
        case CNativeChannel::Input::Message:
            Handle(message);
            break;
        case CNativeChannel::Input::Empty:
            Refuse(QStringLiteral("empty message"));
            break;
        case CNativeChannel::Input::TooLarge:
            Refuse(QStringLiteral("message too large"));
            break;
        case CNativeChannel::Input::Timeout:
            break;
        case CNativeChannel::Input::Closed:
            zmkLog(LogEvent, "The browser has closed the input: ending %zu connections", m_elements.size());
            m_elements.clear();
            return;
        }
        // Also reached after a timeout, which is how changes written by other processes are
        // noticed while the browser is silent.
        PushSettingsIfChanged();
    }
}

void CNativeHost::Handle(const QByteArray& bytes)
{
    if (!IsUtf8(bytes))
        return Refuse(QStringLiteral("invalid UTF-8"));
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Refuse(QStringLiteral("not a JSON object"));
    QJsonObject message = document.object();
    QString type = message.value(QLatin1String("type")).toString();
    QString frame = message.value(QLatin1String("frame")).toString();
    if (frame.isEmpty())
        return Refuse(QStringLiteral("no frame"), AddressOf(message));
    // Handled before the origin check: closing only releases what the frame holds, so it needs no
    // origin and gets no reply.
    if (type == QLatin1String("close"))
        return Close(frame);
    // Must come before the origin check, which closes the frame on failure; an unknown type is
    // merely refused and leaves the frame's elements alone.
    if (type != QLatin1String("hello") && type != QLatin1String("call"))
        return Refuse(QStringLiteral("unknown message type"), AddressOf(message));
    if (!OriginAllowed(message))
        return;
    if (type == QLatin1String("hello"))
        Hello(message);
    else
        Call(message);
}

void CNativeHost::Refuse(const QString& reason, const QJsonObject& about)
{
    zmkLog(LogFailedStep, "Refused a message from the browser: %s", qPrintable(reason));
    QJsonObject reply = about;
    reply.insert(QLatin1String("type"), QLatin1String("error"));
    reply.insert(QLatin1String("message"), reason);
    m_channel.Write(reply);
}

bool CNativeHost::OriginAllowed(const QJsonObject& message)
{
    QString origin = message.value(QLatin1String("origin")).toString();
    QString frame = message.value(QLatin1String("frame")).toString();
    // Runs for every hello and call, not once per frame, so a frame accepted earlier loses its
    // elements as soon as one of its messages fails the check.
    if (COriginPolicy::IsAllowed(origin, COriginPolicy::Configured())) {
        m_allowedFrames.insert(frame);
        return true;
    }
    zmkLog(LogFailedStep, "The page origin %s is not allowed", qPrintable(origin));
    // A refused frame hears nothing more, settings included.
    Close(frame);
    m_channel.Write(QJsonObject{{"type", "refused"}, {"frame", frame}});
    return false;
}

void CNativeHost::Hello(const QJsonObject& message)
{
    // A frame with an agent element greets before its first call: the agent gets
    // that head start.
    CAgentClient::StartAgentIfMissing(m_strAgentPath);
    m_lastSettings = CHostSettings::Snapshot();
    m_channel.Write(
        QJsonObject{{"type", "hello"}, {"frame", message.value(QLatin1String("frame"))}, {"settings", m_lastSettings}});
}

void CNativeHost::Call(const QJsonObject& message)
{
    QString element = message.value(QLatin1String("element")).toString();
    QString method = message.value(QLatin1String("method")).toString();
    QJsonObject args = message.value(QLatin1String("args")).toObject();
    if (element.isEmpty())
        return Refuse(QStringLiteral("no element"), AddressOf(message));
    QString frame = message.value(QLatin1String("frame")).toString();
    // Makes the element if needed and connects it; no request is built, so the arguments are not
    // looked at.
    if (method == QLatin1String("LoadDesktop")) {
        if (CPageElement* target = Element(frame, element))
            target->Connect();
        return;
    }
    IpcRequest request;
    QString error;
    if (!CRequestBuilder::Build(method, args, request, error))
        return Refuse(error, AddressOf(message));
    // The scan mode lives in the settings the agent shares: no request carries it.
    if (request.nCmd == Wire(Command::SetScanMode)) {
        // For this command the request's nMessageId holds the mode. Pushing at once tells the
        // accepted frames, the caller included, without waiting for the pass in Run, and no
        // element is created.
        CHostSettings::SetScanMode(request.nMessageId);
        return PushSettingsIfChanged();
    }
    // Looked up only after the request was built, so a call with bad arguments does not use up one
    // of the limited element slots.
    CPageElement* target = Element(frame, element);
    if (!target)
        return RefuseElement(frame, element, static_cast<Command>(request.nCmd));
    target->Send(request);
}

void CNativeHost::Close(const QString& frame)
{
    // An unknown frame gives an empty range, so closing it twice, or before it made any element,
    // does nothing.
    auto elements = ElementsOf(frame);
    m_elements.erase(elements.first, elements.second);
    m_allowedFrames.erase(frame);
}

std::pair<CNativeHost::ElementMap::iterator, CNativeHost::ElementMap::iterator> CNativeHost::ElementsOf(
    const QString& frame)
{
    // Keys sort by frame and then element, so one frame's entries lie side by side and the empty
    // element name finds their start. With (A,1), (A,2) and (B,1), frame A yields the first two
    // and the loop stops at B.
    auto first = m_elements.lower_bound({frame, QString()});
    auto last = first;
    while (last != m_elements.end() && last->first.first == frame)
        ++last;
    return {first, last};
}

CPageElement* CNativeHost::Element(const QString& frame, const QString& element)
{
    // Existing elements are returned before the limits are checked, so they keep working when the
    // frame or the host is full.
    auto found = m_elements.find({frame, element});
    if (found != m_elements.end())
        return found->second.get();
    auto elements = ElementsOf(frame);
    const auto inFrame = static_cast<size_t>(std::distance(elements.first, elements.second));
    // Must precede the operator[] below, which inserts an entry for a missing key and would leave
    // a null element behind on refusal.
    if (inFrame >= kMaxElementsPerFrame || m_elements.size() >= kMaxElements) {
        zmkLog(LogFailedStep, "Refused element %s of frame %s: %zu elements in the frame, %zu in all", qPrintable(element),
               qPrintable(frame), inFrame, m_elements.size());
        return nullptr;
    }
    std::unique_ptr<CPageElement>& slot = m_elements[{frame, element}];
    slot = std::make_unique<CPageElement>(m_channel, frame, element, m_strAgentPath);
    return slot.get();
}

void CNativeHost::RefuseElement(const QString& frame, const QString& element, Command command)
{
    // There is no element to report through, so the static WriteState sends the event under the
    // names given. Commands whose event has kind None get no message.
    const JobEvent notSent = JobEvent::NotSent(command);
    if (notSent.kind != RecordKind::None)
        CPageElement::WriteState(m_channel, frame, element, notSent);
}

void CNativeHost::PushSettingsIfChanged()
{
    QJsonObject settings = CHostSettings::Snapshot();
    if (settings == m_lastSettings)
        return;
    // Updated before sending, so the call from Run that follows a push from Call finds no
    // difference and does not send the same settings twice.
    m_lastSettings = settings;
    for (const QString& frame : m_allowedFrames)
        m_channel.Write(QJsonObject{{"type", "settings"}, {"frame", frame}, {"settings", settings}});
}
