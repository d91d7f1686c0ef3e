#include "zemkoprinter.h"

CZemkoPrinter::CZemkoPrinter(IHost* host) : m_pHost(host) {}
bool CZemkoPrinter::PrintImages(int, std::queue<std::string>) { return true; }
