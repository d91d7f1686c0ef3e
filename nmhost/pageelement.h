#pragma once

#include <QString>

#include "agentclient.h"

class CNativeChannel;

// One API element of one page frame: its own connection to the agent, whose
// states go back to the browser addressed to that element only.
class CPageElement : public IAgentClientListener
{
public:
    CPageElement(CNativeChannel& channel, QString frame, QString element, const std::string& agentPath);

    void Send(const IpcRequest& request) { m_link.Send(request); }
    void Connect() { m_link.Connect(); }

    void OnAgentEvent(const JobEvent& event) override;
    void OnAgentJobLost(Command command) override;
    void OnAgentConnection(bool connected) override;

    // A state addressed to one element, whether or not it has a connection.
    static void WriteState(CNativeChannel& channel, const QString& frame, const QString& element,
                           const JobEvent& event);

private:
    void SendState(const JobEvent& event) { WriteState(m_channel, m_strFrame, m_strElement, event); }

    CNativeChannel& m_channel;
    const QString m_strFrame;
    const QString m_strElement;
    CAgentClient m_link;  // last: its thread ends before the members it reports through
};
