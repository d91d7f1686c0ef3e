#pragma once

#include <QString>

#include "agentlink.h"
#include "jobevent.h"

class CNativeChannel;

// One API element of one page frame: its own connection to the agent, whose
// states go back to the browser addressed to that element only.
class CPageElement : public IAgentLinkListener
{
public:
    CPageElement(CNativeChannel& channel, QString frame, QString element, const std::string& agentPath);

    void Send(const IpcRequest& request) { m_link.Send(request); }
    void Connect() { m_link.Connect(); }

    void OnAgentRecord(const IpcResponse& record) override;
    void OnAgentSendFailed(int32_t command) override;
    void OnAgentConnection(bool connected) override;

private:
    void SendState(const JobEvent& event);

    CNativeChannel& m_channel;
    const QString m_strFrame;
    const QString m_strElement;
    CAgentLink m_link;  // last: its thread ends before the members it reports through
};
