#pragma once

#include "tempdir.h"

// What every scanner test program sets up before and after its application object: the test
// backend kept mapped, the log level of ZEMKO_TEST_LOG_LEVEL, settings and caches in `scratch`.
void PrepareScannerTestProcess(const TempDir& scratch);
// The agent's settings identity, once the application object exists.
void NameScannerTestProcess();
