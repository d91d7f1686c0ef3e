#include "pageelement.h"

#include <QJsonObject>
#include <cwchar>

#include "nativechannel.h"
#include "zemkologger.h"

CPageElement::CPageElement(CNativeChannel& channel, QString frame, QString element, const std::string& agentPath)
    : m_channel(channel), m_strFrame(std::move(frame)), m_strElement(std::move(element)), m_link(*this, agentPath)
{
}

void CPageElement::OnAgentRecord(const IpcResponse& record)
{
    switch (record.nCmd) {
    case ZEMKO_CLIENT_CMD_SCAN:
    case ZEMKO_CLIENT_CMD_SELECT_SCANNER:
    case ZEMKO_SERVER_STATE_PRINT: {
        // Descriptions from the wire may lack their terminating zero.
        size_t length = wcsnlen(record.szDescription, ZEMKO_DESCRIPTION_SIZE);
        SendState(record.nCmd, record.nState, record.nInfo,
                  QString::fromWCharArray(record.szDescription, static_cast<int>(length)));
        break;
    }
    case ZEMKO_CLIENT_CMD_GET_SCANNER:
        zmkLog(4, "ZEMKO_CLIENT_CMD_GET_SCANNER");
        break;
    default:
        break;
    }
}

void CPageElement::OnAgentSendFailed(int32_t command)
{
    zmkLog(4, "OnSendFailed");
    if (command == ZEMKO_CLIENT_CMD_SCAN)
        SendState(ZEMKO_CLIENT_CMD_SCAN, ZEMKO_SCAN_STATE_NOT_SENT, 0, QString());
    else if (command == ZEMKO_CLIENT_CMD_PRINT)
        SendState(ZEMKO_SERVER_STATE_PRINT, ZEMKO_PRINT_STATE_NOT_SENT, 0, QString());
}

void CPageElement::OnAgentConnection(bool connected)
{
    m_channel.Write(QJsonObject{{"type", "connection"},
                                {"frame", m_strFrame},
                                {"element", m_strElement},
                                {"connected", connected}});
}

void CPageElement::SendState(int32_t kind, int32_t state, int32_t info, const QString& description)
{
    m_channel.Write(QJsonObject{{"type", "state"},
                                {"frame", m_strFrame},
                                {"element", m_strElement},
                                {"kind", kind},
                                {"state", state},
                                {"info", info},
                                {"description", description}});
}
