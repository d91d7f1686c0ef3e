#pragma once

#include <queue>
#include <string>

#include "ihost.h"

// Prints rendered page images through the print dialog on the GUI thread.
class CZemkoPrinter
{
public:
    explicit CZemkoPrinter(IHost* host);

    // Hands the pages over and returns at once; state 3 follows when printing is over.
    bool PrintImages(int connection, std::queue<std::string> files);

private:
    IHost* m_pHost;
};
