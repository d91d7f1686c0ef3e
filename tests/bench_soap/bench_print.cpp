// Has the local fax service answer a print request with one inline (base64) page and
// prints the client's peak memory above its resident size before the exchange, beside
// the page's size, for a page at the page limit and for one just over it.
//   bench_soap_print

#include <cstdio>
#include <fstream>
#include <queue>
#include <string>

#include "faxserviceprocess.h"
#include "recordinghost.h"
#include "tempdir.h"
#include "zemkosoap.h"

namespace {

long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string name(field);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, name.size(), name) == 0)
            return std::atol(line.c_str() + name.size() + 1);
    return -1;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// One exchange; false when the service did not start or the result was not `expected`.
bool Measure(const TempDir& settings, uint64_t pageBytes, int expected, const char* what)
{
    TempDir scratch;
    FaxServiceProcess service;
    if (!service.Start({"--print", "inline", "--pages", "1", "--page-size", std::to_string(pageBytes)})) {
        std::fprintf(stderr, "the local fax service did not start\n");
        return false;
    }
    settings.WriteAgentSettings("[General]\nservice-url=" + service.Url() + "\n");
    RecordingHost host;
    CZemkoSoap soap(&host, {}, CWorkFolder::Open(scratch.Path()));
    CPrintJob job;
    job.apiKey = "bench";
    job.printingRequest = "document";
    std::queue<std::string> files;
    const long before = StatusKilobytes("VmRSS:");
    ResetPeakMemory();
    const int result = soap.LoadImagesForPrint(job, files);
    const long peak = StatusKilobytes("VmHWM:");
    const double mib = 1024.0 * 1024.0;
    std::printf("inline print page %s (%.1f MiB, result %d): peak above start %.1f MiB (page + %.1f MiB)\n", what,
                pageBytes / mib, result, (peak - before) / 1024.0, (peak - before) / 1024.0 - pageBytes / mib);
    return result == expected;
}

} // namespace

int main()
{
    TempDir settings;
    setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1);
    const bool atLimit = Measure(settings, CZemkoSoap::MaxPageBytes, 0, "at the limit");
    const bool overLimit = Measure(settings, CZemkoSoap::MaxPageBytes + 1, 14, "just over the limit");
    return atLimit && overLimit ? 0 : 1;
}
