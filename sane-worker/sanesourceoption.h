#pragma once

#include <sane/sane.h>

#include "scansources.h"

// The paper sources of an open device, read from its "source" option; empty when the option
// is missing, inactive, read-only or not a list of texts.
CScanSources ReadScanSources(SANE_Handle handle, int option);
