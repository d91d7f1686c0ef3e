#include "zemkoscanner.h"

ZemkoScanner::ZemkoScanner(IHost* host) : m_pHost(host) {}
ZemkoScanner::~ZemkoScanner() = default;
void ZemkoScanner::DoScan(CScanJob&) {}
void ZemkoScanner::SelectScanner(int) {}
std::wstring ZemkoScanner::GetNameSelectedScanner() { return std::wstring(); }
void ZemkoScanner::SetScanMode(int) {}
int ZemkoScanner::GetScanMode() { return 1; }
int ZemkoScanner::GetCurrentJob() { return -1; }
int ZemkoScanner::GetCurrentJobId() { return -1; }
void ZemkoScanner::Abort() {}
