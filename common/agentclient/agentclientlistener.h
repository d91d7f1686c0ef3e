#pragma once

#include "jobevent.h"

// What a CAgentClient reports. Every call comes from the client's own thread.
class IAgentClientListener
{
public:
    virtual ~IAgentClientListener() = default;
    // A state record from the agent for a page callback (scan, scanner choice or
    // print), as it arrived.
    virtual void OnAgentEvent(const JobEvent& event) = 0;
    // A scan or print will hear nothing more: its request could not reach the agent
    // (no connection after every attempt, or the write failed), or the connection
    // went while the job was under way. Once per job.
    virtual void OnAgentJobLost(Command command) = 0;
    // The client has made or lost its connection.
    virtual void OnAgentConnection(bool connected) = 0;
};
