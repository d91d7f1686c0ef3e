// Has the local fax service answer a print request with inline (base64) pages and
// prints the client's peak memory above its resident size before the exchange, beside
// the page's size: one page at the page limit, one just over it, several within it
// and two just over it.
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
bool Measure(const TempDir& settings, uint64_t pageBytes, int pages, int expected, const char* what)
{
    TempDir scratch;
    FaxServiceProcess service;
    if (!service.Start({"--print", "inline", "--pages", std::to_string(pages), "--page-size", std::to_string(pageBytes)})) {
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
    std::printf("inline print answer, %s (page %.1f MiB, result %d): peak above start %.1f MiB (page + %.1f MiB)\n",
                what, pageBytes / mib, result, (peak - before) / 1024.0, (peak - before) / 1024.0 - pageBytes / mib);
    return result == expected;
}

} // namespace

int main()
{
    TempDir settings;
    setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1);
    const uint64_t limit = CZemkoSoap::MaxPageBytes;
    const bool atLimit = Measure(settings, limit, 1, 0, "1 page at the limit");
    const bool overLimit = Measure(settings, limit + 1, 1, 14, "1 page just over the limit");
    // As many pages as the answer's limit takes, each well within the page limit.
    const bool several = Measure(settings, 40ull << 20, 4, 0, "4 pages of 40 MiB");
    const bool severalOver = Measure(settings, limit + 1, 2, 14, "2 pages just over the limit");
    return atLimit && overLimit && several && severalOver ? 0 : 1;
}
