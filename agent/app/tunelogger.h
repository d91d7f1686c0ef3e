#pragma once

// Applies "log-level" and "log-file" from the agent's settings to the logger.
// Needs the application's organization and name to be set first.
void TuneLogger();
