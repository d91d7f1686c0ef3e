#include "zemkosoap.h"

CZemkoSoap::CZemkoSoap(IHost* host, std::vector<CWorkFolder> pageFolders, CWorkFolder printFolder)
    : m_upload(host, std::move(pageFolders)), m_print(host, std::move(printFolder))
{
}

int CZemkoSoap::SendFileViaSop(CPostJob& job)
{
    return m_upload.Send(job, m_limits, m_slots);
}

int CZemkoSoap::LoadImagesForPrint(CPrintJob& job, std::queue<std::string>& files)
{
    return m_print.Load(job, files, m_limits, m_slots);
}

int CZemkoSoap::GetCurrentJobId()
{
    return m_upload.CurrentJobId();
}

void CZemkoSoap::Abort()
{
    m_upload.Abort();
    m_slots.Cancel(CExchangeSlots::Slot::Upload);
}

void CZemkoSoap::SetTimeouts(int connectSeconds, int silenceSeconds)
{
    m_limits.connectTimeout = connectSeconds;
    m_limits.silenceTimeout = silenceSeconds;
}

void CZemkoSoap::SetDeadlines(std::chrono::milliseconds uploadBase, std::chrono::milliseconds uploadPerMiB,
                              std::chrono::milliseconds print)
{
    m_limits.uploadBase = uploadBase;
    m_limits.uploadPerMiB = uploadPerMiB;
    m_limits.print = print;
}
