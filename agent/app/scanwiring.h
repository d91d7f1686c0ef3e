#pragma once

class CScanFlow;
class CScanWindows;

// Puts the scan dialogue's windows on the scan flow: the flow shows them through its window
// interface, their buttons, choices and closing reach the flow's slots.
void WireScanWindows(CScanFlow& flow, CScanWindows& windows);
