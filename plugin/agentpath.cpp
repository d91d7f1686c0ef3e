/*
 * Returns the path compiled in through the ZEMKO_AGENT_PATH macro.
 */
#include "agentpath.h"

const char* ZemkoAgentPath()
{
    return ZEMKO_AGENT_PATH;
}
