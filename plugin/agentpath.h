#pragma once

// The agent program the plug-in starts; a build setting, so test builds of the
// plug-in can point elsewhere.
const char* ZemkoAgentPath();
