#pragma once

#include <queue>
#include <string>

#include "ihost.h"
#include "postjob.h"
#include "printjob.h"

// Client of the fax service: page upload and print rendering download.
class CZemkoSoap
{
public:
    explicit CZemkoSoap(IHost* host);

    // 0 accepted, 125 stopped by Abort, 14 any other failure.
    int SendFileViaSop(CPostJob& job);
    // 0 rendered (files may still be empty), 14 failed.
    int LoadImagesForPrint(CPrintJob& job, std::queue<std::string>& files);
    int GetCurrentJobId();
    void Abort();

private:
    IHost* m_pHost;
};
