#include "pageelement.h"

#include <QJsonObject>

#include "nativechannel.h"
#include "zemkologger.h"

CPageElement::CPageElement(CNativeChannel& channel, QString frame, QString element, const std::string& agentPath)
    : m_channel(channel), m_strFrame(std::move(frame)), m_strElement(std::move(element)), m_link(*this, agentPath)
{
}

void CPageElement::OnAgentRecord(const IpcResponse& record)
{
    const JobEvent event = JobEvent::FromWire(record);
    switch (event.kind) {
    case RecordKind::ScanState:
    case RecordKind::ScannerChosen:
    case RecordKind::PrintState:
        SendState(event);
        break;
    case RecordKind::SelectedScanner:
        zmkLog(4, "ZEMKO_CLIENT_CMD_GET_SCANNER");
        break;
    default:
        break;
    }
}

void CPageElement::OnAgentSendFailed(int32_t command)
{
    zmkLog(4, "OnSendFailed");
    const JobEvent notSent = JobEvent::NotSent(static_cast<Command>(command));
    if (notSent.kind != RecordKind::None)
        SendState(notSent);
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
