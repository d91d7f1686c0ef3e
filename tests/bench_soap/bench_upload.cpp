// Uploads one large page file to the local fax service through CZemkoSoap and prints
// the throughput and the process's peak memory, beside the time curl takes to post
// the same MTOM message to the same service.
//   bench_soap_upload [megabytes, default 50]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "childprocess.h"
#include "faxserviceprocess.h"
#include "recordinghost.h"
#include "tempdir.h"
#include "zemkosoap.h"

namespace {

const char* const Boundary = "bench-boundary";
// Must stay a multiple of 8: the fill loop in WriteRandomFile writes whole 8-byte values, and a
// remainder would stay zero in every piece.
const size_t Piece = 1 << 20;

// Written piece by piece, so that making the file does not raise the peak memory.
void WriteRandomFile(const std::string& path, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    // The fixed seed gives the same bytes on every run, so timings of different runs compare the
    // same content.
    std::mt19937_64 generator(7);
    std::string piece(Piece, '\0');
    for (size_t written = 0; written < size; written += piece.size()) {
        for (size_t i = 0; i + 8 <= piece.size(); i += 8) {
            const uint64_t value = generator();
            std::copy_n(reinterpret_cast<const char*>(&value), 8, &piece[i]);
        }
        // The last piece is cut to what is left: a size of 2.5 MiB gives writes of 1, 1 and 0.5
        // MiB, although written then counts 3 MiB and so ends the loop.
        out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - written)));
    }
}

// The same message as the agent's upload, as one MTOM body for curl.
void WriteMtomBody(const std::string& path, const std::string& page)
{
    std::ofstream out(path, std::ios::binary);
    // Three names must agree for the service to put the message together: the boundary and the
    // root part's id with the header in CurlUpload, and cid:page with the Content-ID of the image
    // part. The blank line after each part's headers marks where its content begins.
    out << "--" << Boundary << "\r\n"
        << "Content-Type: application/xop+xml; charset=utf-8; type=\"application/soap+xml\"\r\n"
        << "Content-Transfer-Encoding: binary\r\nContent-ID: <root>\r\n\r\n"
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        << "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
        << "xmlns:n=\"http://zemko.example.com/ws/generated/zemkoplugin\" "
        << "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"><e:Body><n:addDocumentToFaxRequestElement>"
        << "<n:scanImage n:fileName=\"curl.png\"><xop:Include href=\"cid:page\"/></n:scanImage>"
        << "<n:apiKey>bench</n:apiKey><n:messageId>1</n:messageId>"
        << "</n:addDocumentToFaxRequestElement></e:Body></e:Envelope>\r\n"
        << "--" << Boundary << "\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n"
        << "Content-ID: <page>\r\n\r\n";
    std::ifstream in(page, std::ios::binary);
    // Copied from stream buffer to stream buffer, so the page is not held in memory as a whole.
    out << in.rdbuf();
    out << "\r\n--" << Boundary << "--\r\n";
}

// Finds the line that starts with the field, whose name must include the colon. The number is read
// behind the one separator after it, and atol skips further blanks and stops at the unit:
// "VmHWM:", a tab and "51200 kB" give 51200. Returns -1 when no line matches.
long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, std::string(field).size(), field) == 0)
            return std::atol(line.c_str() + std::string(field).size() + 1);
    return -1;
}

void ResetPeakMemory()
{
    // On Linux, writing 5 here sets the peak resident size (VmHWM) back to the current one. The
    // temporary stream closes at the end of the statement, so the reset is done before the
    // function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time includes starting the curl process. Returns -1 when curl does not start, runs longer
// than ten minutes or exits with an error. An HTTP error status alone still gives exit code 0, so
// only the service's journal shows whether the upload arrived.
double CurlUpload(const std::string& body, const std::string& url, TempDir& scratch)
{
    const std::string contentType = std::string("Content-Type: multipart/related; boundary=\"") + Boundary +
                                    "\"; type=\"application/xop+xml\"; start=\"<root>\"; "
                                    "start-info=\"application/soap+xml\"; action=\"addDocumentToFax\"";
    ChildProcess curl;
    const auto start = std::chrono::steady_clock::now();
    if (!curl.Start(CURL_PROGRAM, "curl", {"-s", "-o", "/dev/null", "-X", "POST", "-T", body, "-H", contentType, url},
                    {}, scratch.File("curl.log")) ||
        !curl.Wait(600000) || curl.ExitCode() != 0)
        return -1;
    return Seconds(start);
}

} // namespace

int main(int argc, char* argv[])
{
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const size_t size = megabytes * 1024 * 1024;
    TempDir scratch;
    setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
    FaxServiceProcess service;
    if (!service.Start()) {
        std::fprintf(stderr, "the local fax service did not start\n");
        return 1;
    }
    // The service's address is known only once it has started, and the settings must be in place
    // before the client below is used.
    scratch.WriteAgentSettings("[General]\nservice-url=" + service.Url() + "\n");
    const std::string page = scratch.File("page.png");
    WriteRandomFile(page, size);

    RecordingHost host;
    // An upload only: no print pages are written.
    CZemkoSoap soap(&host, {CWorkFolder::Open(scratch.Path())}, CWorkFolder());
    CPostJob job;
    job.apiKey = "bench";
    job.messageId = 1;
    job.filePath = page;
    const long residentBefore = StatusKilobytes("VmRSS:");
    // Without this reset the peak could still be one from before the upload, such as from writing
    // the page file.
    ResetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    const int result = soap.SendFileViaSop(job);
    const double agentSeconds = Seconds(start);
    // Read before the curl message is built, so that work cannot raise the figure.
    const long peak = StatusKilobytes("VmHWM:");

    WriteMtomBody(scratch.File("body.mtom"), page);
    const double curlSeconds = CurlUpload(scratch.File("body.mtom"), service.Url(), scratch);
    const std::vector<QJsonObject> journal = service.Journal();
    // The uploads ran one after the other, so entry 0 is the agent's and entry 1 is curl's. The
    // first is judged by its checksum, the second by its size alone.
    const bool intact = journal.size() == 2 && journal[0].value("md5Match").toBool() &&
                        journal[1].value("size").toDouble() == static_cast<double>(size);

    std::printf("upload of %zu MB to the local fax service (result %d, %s)\n", megabytes, result,
                intact ? "both uploads arrived intact" : "UPLOADS DID NOT ARRIVE INTACT");
    std::printf("  agent client: %.2f s, %.1f MB/s, resident before %.1f MB, peak during upload %.1f MB\n",
                agentSeconds, megabytes / agentSeconds, residentBefore / 1024.0, peak / 1024.0);
    std::printf("  curl:         %.2f s, %.1f MB/s\n", curlSeconds, megabytes / curlSeconds);
    return result == 0 && intact ? 0 : 1;
}
