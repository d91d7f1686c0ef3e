#include "zemkosoap.h"

CZemkoSoap::CZemkoSoap(IHost* host) : m_pHost(host) {}
int CZemkoSoap::SendFileViaSop(CPostJob&) { return 14; }
int CZemkoSoap::LoadImagesForPrint(CPrintJob&, std::queue<std::string>&) { return 14; }
int CZemkoSoap::GetCurrentJobId() { return 0; }
void CZemkoSoap::Abort() {}
