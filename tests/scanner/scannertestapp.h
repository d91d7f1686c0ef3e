#pragma once

#include <QApplication>
#include <memory>

#include "tempdir.h"

// The process set-up every scanner test program needs: the compiled-in
// resources, an offscreen application with the agent's settings identity, and
// a settings store in a scratch folder. ZEMKO_TEST_LOG_LEVEL turns on the log.
class ScannerTestApp
{
public:
    ScannerTestApp(int& argc, char** argv);

    const TempDir& Scratch() const { return m_scratch; }

private:
    TempDir m_scratch;
    std::unique_ptr<QApplication> m_pApp;
};
