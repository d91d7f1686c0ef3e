#include "pageconverter.h"

#include <chrono>
#include <fcntl.h>
#include <vector>

#include "imageprocessor.h"
#include "sheetpreparer.h"

PageConverter::PageConverter(const RecordingHost& host, const QElapsedTimer& clock)
    : m_thread([this, &host, &clock] { Run(host, clock); })
{
}

PageConverter::~PageConverter()
{
    m_stop = true;
    m_thread.join();
}

void PageConverter::Run(const RecordingHost& host, const QElapsedTimer& clock)
{
    for (size_t next = 0; !m_stop;) {
        const std::vector<CProcessJob> jobs = host.Jobs();
        if (next == jobs.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const CProcessJob& job = jobs[next++];
        if (job.EndsJobOnly())
            break;
        std::vector<unsigned char> fax;
        const int scanned = open(job.filePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (scanned >= 0 && CImageProcessor::ProcessGrayPngFile(scanned, job.resolution, fax,
                                                                CSheetPreparer::ForConversion(job.sheetSteps)))
            ++converted;
    }
    done = clock.elapsed() / 1000.0;
}
