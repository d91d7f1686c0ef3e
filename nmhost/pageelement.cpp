/*
 * Turns the events of one agent connection into JSON messages for the browser, each carrying the
 * frame and element it belongs to. Job states and lost jobs share one message form, written by the
 * static WriteState, while connection changes have a type of their own.
 */
#include "pageelement.h"

#include <QJsonObject>

#include "nativechannel.h"
#include "zemkologger.h"

CPageElement::CPageElement(CNativeChannel& channel, QString frame, QString element, const std::string& agentPath)
    : m_channel(channel), m_strFrame(std::move(frame)), m_strElement(std::move(element)), m_link(*this, agentPath)
{
}

void CPageElement::OnAgentEvent(const JobEvent& event)
{
    SendState(event);
}

// A lost job goes out as an ordinary state message, built from its command by NotSent, so the
// receiver needs no extra message type.
void CPageElement::OnAgentJobLost(Command command)
{
    zmkLog(LogTrace, "OnAgentJobLost");
    SendState(JobEvent::NotSent(command));
}

void CPageElement::OnAgentConnection(bool connected)
{
    m_channel.Write(QJsonObject{{"type", "connection"},
                                {"frame", m_strFrame},
                                {"element", m_strElement},
                                {"connected", connected}});
}

void CPageElement::WriteState(CNativeChannel& channel, const QString& frame, const QString& element,
                              const JobEvent& event)
{
    channel.Write(QJsonObject{{"type", "state"},
                              {"frame", frame},
                              {"element", element},
                              {"kind", Wire(event.kind)},
                              {"state", event.state},
                              {"info", event.info},
                              {"description", QString::fromStdWString(event.description)}});
}
